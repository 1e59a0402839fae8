#include "rack/settings/SettingsValues.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int longestNumberText = 64; // longer texts are no value a person or the program wrote

/** True when the whole text is one plain decimal number (no hex, no "inf" or "nan"). */
bool isDecimalNumber (const juce::String& text)
{
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        ++digits;

    if (*p == '.')
        for (++p; juce::CharacterFunctions::isDigit (*p); ++p)
            ++digits;

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        if (! juce::CharacterFunctions::isDigit (*p))
            return false;

        while (juce::CharacterFunctions::isDigit (*p))
            ++p;
    }

    return p.isEmpty();
}

juce::String describeNumber (double value)
{
    return value == std::floor (value) ? juce::String ((juce::int64) value) : juce::String (value);
}
} // namespace

namespace SettingsValues
{
const NumberSetting* find (const juce::String& key)
{
    for (const auto& setting : numberSettings)
        if (key == setting.key)
            return &setting;

    return nullptr;
}

std::optional<double> parse (const NumberSetting& setting, const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.length() > longestNumberText || ! isDecimalNumber (trimmed))
        return std::nullopt;

    const double value = std::strtod (trimmed.toRawUTF8(), nullptr);

    if (! std::isfinite (value) || value < setting.minimum || value > setting.maximum)
        return std::nullopt;

    if (setting.wholeNumber && value != std::floor (value))
        return std::nullopt;

    return value;
}

double read (const juce::PropertySet& properties, const NumberSetting& setting, juce::String* problem)
{
    if (! properties.containsKey (setting.key))
        return setting.defaultValue;

    const auto text = properties.getValue (setting.key);

    if (const auto value = parse (setting, text))
        return *value;

    if (problem != nullptr)
        *problem = describeRefusal (setting, text);

    return setting.defaultValue;
}

juce::String describeRefusal (const NumberSetting& setting, const juce::String& text)
{
    const auto shown = text.length() > longestNumberText ? text.substring (0, longestNumberText) + "..." : text;

    return juce::String (setting.key) + " is \"" + shown + "\", not a " + (setting.wholeNumber ? "whole " : "")
           + "number from " + describeNumber (setting.minimum) + " to " + describeNumber (setting.maximum) + ": using "
           + describeNumber (setting.defaultValue);
}
} // namespace SettingsValues
