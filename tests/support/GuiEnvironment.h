#pragma once

// Fixtures for tests of UI code: the JUCE GUI environment (message manager) for each test, and a
// variant for tests that need a display, skipped when DISPLAY is unset.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

/** Components, drawables and images painted off screen; no display needed. */
class GuiTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

/** Windows, the desktop and JUCE's default look and feel; needs an X display. */
class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* display = std::getenv ("DISPLAY");

        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "needs an X display (DISPLAY is unset)";

        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { juce.reset(); }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
