#include "model/PluginFolderList.h"

namespace
{
constexpr const char* pluginFolderSeparator = ";";
constexpr const char* pluginFolderQuote = "\"";
} // namespace

PluginFolderList::PluginFolderList (const juce::String& settingText)
{
    folders.addTokens (settingText, pluginFolderSeparator, pluginFolderQuote);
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
    return folders.joinIntoString (pluginFolderSeparator);
}
