#pragma once

// Real key events for windowed tests: xdotool sends a key by its X name to the focused window of
// the test display, as a user's keyboard would (Backspace and the arrows with the key codes X
// gives them); StyledXKeysTest is the base of the tests that send them.
//
// Message thread only (the test's thread).

#include "support/UiRig.h"

#include <juce_core/juce_core.h>

namespace fixtures
{
/** Whether xdotool is installed. */
inline bool hasXdotool()
{
    return juce::File ("/usr/bin/xdotool").existsAsFile() || juce::File ("/usr/local/bin/xdotool").existsAsFile();
}

/** Sends one key by its X name ("BackSpace", "Down", "e") to the focused window of the test
    display; false when xdotool could not be run or failed. */
inline bool sendXKey (const juce::String& keyName)
{
    juce::ChildProcess xdotool;

    if (! xdotool.start (juce::StringArray { "xdotool", "key", keyName }, 0))
        return false;

    return xdotool.waitForProcessToFinish (5000) && xdotool.getExitCode() == 0;
}

/** A windowed test with the program's style and palette that real keys reach: skipped without a
    display or without xdotool. */
class StyledXKeysTest : public StyledDisplayTest
{
protected:
    void SetUp() override
    {
        StyledDisplayTest::SetUp();

        if (! IsSkipped() && ! hasXdotool())
            GTEST_SKIP() << "needs xdotool";

        style.fillPalette();
    }
};
} // namespace fixtures
