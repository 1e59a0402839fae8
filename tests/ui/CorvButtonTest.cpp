// The standard button: palette entry 1 darkened by 0.4 with white text, and its blink, once a
// second between that colour with white text and palette entry 7 with dark grey text, which
// stops on the normal colours. The blink's steps are driven directly; its timer's interval is
// checked, never waited for.

#include "ui/toolkit/CorvButton.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

class CorvButtonTest : public fixtures::StyledTest
{
protected:
    juce::Colour colour() const { return button.findColour (juce::TextButton::buttonColourId); }
    juce::Colour text() const { return button.findColour (juce::TextButton::textColourOnId); }

    CorvButton button { style };
};

TEST_F (CorvButtonTest, StartsInItsNormalColoursWithoutBlinking)
{
    EXPECT_EQ (&button.getStyle(), &style);
    EXPECT_FALSE (button.isBlinking());
    EXPECT_EQ (button.getBlinkTimerInterval(), 0) << "no timer runs";
    EXPECT_EQ (button.getNormalColour(), style.palette[1].darker (0.4f));
    EXPECT_EQ (button.getCurrentColour(), button.getNormalColour());
    EXPECT_EQ (colour(), button.getNormalColour());
    EXPECT_EQ (text(), juce::Colours::white);
}

TEST_F (CorvButtonTest, BlinksOnceASecondBetweenItsColourAndPaletteEntrySeven)
{
    button.setBlinking (true);
    EXPECT_TRUE (button.isBlinking());
    EXPECT_EQ (button.getBlinkTimerInterval(), 1000) << "a step once a second";
    EXPECT_EQ (colour(), button.getNormalColour()) << "not before the first step";

    button.advanceBlink();
    EXPECT_EQ (colour(), style.palette[7]);
    EXPECT_EQ (text(), juce::Colours::darkgrey);
    EXPECT_EQ (button.getCurrentColour(), style.palette[7]);

    button.advanceBlink();
    EXPECT_EQ (colour(), button.getNormalColour());
    EXPECT_EQ (text(), juce::Colours::white);
    EXPECT_EQ (button.getCurrentColour(), button.getNormalColour());

    button.advanceBlink();
    EXPECT_EQ (colour(), style.palette[7]) << "and on again";
}

TEST_F (CorvButtonTest, StoppingShowsTheNormalColoursAndKeepsTheCurrentOne)
{
    button.setBlinking (true);
    button.advanceBlink();
    ASSERT_EQ (colour(), style.palette[7]);

    button.setBlinking (false);
    EXPECT_FALSE (button.isBlinking());
    EXPECT_EQ (colour(), button.getNormalColour());
    EXPECT_EQ (text(), juce::Colours::white);
    EXPECT_EQ (button.getCurrentColour(), style.palette[7]) << "the blink's colour is kept";
    EXPECT_EQ (button.getBlinkTimerInterval(), 0) << "no blink after stopping";
}
