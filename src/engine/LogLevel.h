#pragma once

// The severity of a log line the engine or its player reports, and the name the log file writes
// before such a line ("Error: " and the text). The engine observers receive the level; the
// controller writes the name. Plain values and constant names, safe on any thread.

#include <juce_core/juce_core.h>

enum class LogLevel : int
{
    info = 0,
    warning,
    error,
    notification,
    comment
};

/** The level itself when it is one of the levels above; any other value of the type counts as
    LogLevel::info. */
LogLevel knownLogLevel (LogLevel level) noexcept;

/** "Info", "Warning", "Error", "Notification" or "Comment"; the name of LogLevel::info for a value
    that is no level. The names are made on first use and kept until the process ends. */
const juce::String& getLogLevelName (LogLevel level);
