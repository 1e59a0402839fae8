// The standard button: palette entry 1 darkened by 0.4 with white text, and its blink, once a
// second between that colour with white text and palette entry 7 with dark grey text, which
// stops on the normal colours.

#include "ui/toolkit/CorvButton.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

class CorvButtonTest : public fixtures::StyledTest
{
protected:
    juce::Colour colour() const { return button.findColour (juce::TextButton::buttonColourId); }
    juce::Colour text() const { return button.findColour (juce::TextButton::textColourOnId); }

    CorvButton button { &style };
};

TEST_F (CorvButtonTest, StartsInItsNormalColoursWithoutBlinking)
{
    EXPECT_EQ (button.style, &style);
    EXPECT_FALSE (button.isBlinking());
    EXPECT_EQ (button.getNormalColour(), style.palette[1].darker (0.4f));
    EXPECT_EQ (button.currentColour, button.getNormalColour());
    EXPECT_EQ (colour(), button.getNormalColour());
    EXPECT_EQ (text(), juce::Colours::white);
}

TEST_F (CorvButtonTest, BlinksOnceASecondBetweenItsColourAndPaletteEntrySeven)
{
    button.setBlinking (true);
    EXPECT_TRUE (button.isBlinking());

    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] { return colour() == style.palette[7]; }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 900u) << "not before a second has passed";
    EXPECT_EQ (text(), juce::Colours::darkgrey);
    EXPECT_EQ (button.currentColour, style.palette[7]);

    ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] { return colour() == button.getNormalColour(); }, 3000));
    EXPECT_EQ (text(), juce::Colours::white);
}

TEST_F (CorvButtonTest, StoppingShowsTheNormalColoursAndKeepsTheCurrentOne)
{
    button.setBlinking (true);
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] { return colour() == style.palette[7]; }, 3000));

    button.setBlinking (false);
    EXPECT_FALSE (button.isBlinking());
    EXPECT_EQ (colour(), button.getNormalColour());
    EXPECT_EQ (text(), juce::Colours::white);
    EXPECT_EQ (button.currentColour, style.palette[7]) << "the blink's colour is kept";

    fixtures::pumpMessagesFor (1200);
    EXPECT_EQ (colour(), button.getNormalColour()) << "no blink after stopping";
}
