/*
 * Turns a severity into its log name, with the lookup passing through the range check first.
 */
#include "engine/LogLevel.h"

#include <iterator>

LogLevel knownLogLevel (LogLevel level) noexcept
{
    const auto value = (int) level;
    // A cast value such as 7 or -1 comes back as info.
    return value >= (int) LogLevel::info && value <= (int) LogLevel::comment ? level : LogLevel::info;
}

const juce::String& getLogLevelName (LogLevel level)
{
    static const juce::String names[] = { "Info", "Warning", "Error", "Notification", "Comment" };
    static_assert (std::size (names) == (size_t) LogLevel::comment + 1, "one name per level");

    return names[(size_t) knownLogLevel (level)];
}
