#include "rack/settings/SettingsTexts.h"

namespace SettingsTexts
{
TextSetting find (const juce::String& key)
{
    for (const auto& setting : textSettings)
        if (key == setting.key)
            return setting;

    return { nullptr, unknownValueBytes, "a setting the program does not know" };
}

juce::String findProblem (const juce::String& key, const juce::String& text)
{
    const auto setting = find (key);
    const auto bytes = text.getNumBytesAsUTF8();

    if (bytes <= (size_t) setting.maxBytes)
        return {};

    return key + " holds " + juce::String ((juce::uint64) bytes) + " bytes (\"" + shorten (text) + "\"), more than "
           + setting.holds + " may hold (" + juce::String (setting.maxBytes) + " bytes)";
}

juce::String shorten (const juce::String& text)
{
    const auto shown = makePrintable (text.substring (0, shownCharacters));
    return text.length() > shownCharacters ? shown + "..." : shown;
}

juce::String makePrintable (const juce::String& text)
{
    juce::String shown;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        shown += juce::String::charToString (c < 0x20 || c == 0x7f ? (juce::juce_wchar) '?' : c);
    }

    return shown;
}
} // namespace SettingsTexts
