#pragma once

// Real key events for windowed tests: xdotool sends a key, by its X name, to the focused window
// of the test's display, so that the key arrives as X delivers it.
//
// Message thread only (the test's thread).

#include <juce_core/juce_core.h>

namespace fixtures
{
/** Whether xdotool is installed. */
inline bool hasXdotool()
{
    return juce::File ("/usr/bin/xdotool").existsAsFile() || juce::File ("/usr/local/bin/xdotool").existsAsFile();
}

/** Sends one key by its X name ("Right", "space") to the focused window of the test display; false
    when xdotool could not be run or failed. */
inline bool sendXKey (const juce::String& keyName)
{
    juce::ChildProcess xdotool;

    if (! xdotool.start (juce::StringArray { "xdotool", "key", keyName }, 0))
        return false;

    return xdotool.waitForProcessToFinish (5000) && xdotool.getExitCode() == 0;
}
} // namespace fixtures
