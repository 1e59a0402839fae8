#include "model/PluginFolderList.h"

namespace
{
constexpr const char* pluginFolderSeparator = ";";
constexpr const char* pluginFolderQuote = "\"";

/** Starts the setting's text in the escaped form; no text of the plain form starts so (its first
    entry would be the folder "%", which is no absolute path). */
constexpr const char* escapedFormStart = "%;";

/** The characters the escaped form writes as "%" and two hexadecimal digits. */
bool needsEscape (juce::juce_wchar c)
{
    return c == ';' || c == '"' || c == '%' || c < 0x20 || c == 0x7f;
}

bool plainFormKeeps (const juce::String& folder)
{
    for (auto p = folder.getCharPointer(); ! p.isEmpty(); ++p)
        if (needsEscape (*p) && *p != '%')
            return false;

    return folder == folder.trim();
}

juce::String escape (const juce::String& folder)
{
    juce::String escaped;

    for (auto p = folder.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (needsEscape (*p))
            escaped << "%" << juce::String::toHexString ((int) *p).paddedLeft ('0', 2);
        else
            escaped += *p;
    }

    return escaped;
}

juce::String unescape (const juce::String& text)
{
    juce::String folder;

    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.length() && juce::CharacterFunctions::getHexDigitValue (text[i + 1]) >= 0
            && juce::CharacterFunctions::getHexDigitValue (text[i + 2]) >= 0)
        {
            folder += (juce::juce_wchar) text.substring (i + 1, i + 3).getHexValue32();
            i += 2;
        }
        else
        {
            folder += text[i];
        }
    }

    return folder;
}
} // namespace

PluginFolderList::PluginFolderList (const juce::String& settingText)
{
    if (settingText.startsWith (escapedFormStart))
    {
        folders.addTokens (settingText.substring (juce::String (escapedFormStart).length()), pluginFolderSeparator, {});

        for (auto& folder : folders)
            folder = unescape (folder);
    }
    else
    {
        // The plain form: split at ";", a double-quoted part keeping its ";", the quotes dropped.
        folders.addTokens (settingText, pluginFolderSeparator, pluginFolderQuote);
        folders.trim();

        for (auto& folder : folders)
            if (folder.length() >= 2 && folder.startsWith (pluginFolderQuote) && folder.endsWith (pluginFolderQuote))
                folder = folder.substring (1, folder.length() - 1);
    }

    folders.removeEmptyStrings();
}

bool PluginFolderList::add (const juce::String& folder)
{
    if (folder.isEmpty() || folders.contains (folder))
        return false;

    folders.add (folder);
    return true;
}

bool PluginFolderList::remove (int row)
{
    if (row < 0 || row >= folders.size())
        return false;

    folders.remove (row);
    return true;
}

juce::String PluginFolderList::toSettingText() const
{
    bool plain = true;

    for (const auto& folder : folders)
        plain = plain && plainFormKeeps (folder);

    // A plain text that happens to start as the escaped form does (a first folder "%") is written
    // escaped too.
    if (const auto text = folders.joinIntoString (pluginFolderSeparator); plain && ! text.startsWith (escapedFormStart))
        return text;

    juce::StringArray escaped;

    for (const auto& folder : folders)
        escaped.add (escape (folder));

    return escapedFormStart + escaped.joinIntoString (pluginFolderSeparator);
}
