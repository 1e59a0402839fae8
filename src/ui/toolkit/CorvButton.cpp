/*
 * Colours a text button from the shared style and blinks it by timer. currentColour doubles as the
 * blink's state: each step compares it with the normal colour, computed afresh from the palette,
 * to decide which way to go.
 */
#include "ui/toolkit/CorvButton.h"

namespace
{
constexpr int blinkColourIndex = 7;
} // namespace

// currentColour is computed from style, which must stay declared before it.
CorvButton::CorvButton (UiStyle& styleToUse)
    : style (styleToUse),
      currentColour (getNormalColour())
{
    setColour (juce::TextButton::buttonColourId, currentColour);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

CorvButton::~CorvButton()
{
    stopTimer();
}

juce::Colour CorvButton::getNormalColour() const
{
    return style.palette[UiStyle::baseColourIndex].darker (normalDarkening);
}

void CorvButton::setBlinking (bool shouldBlink)
{
    blinking = shouldBlink;

    if (blinking)
    {
        startTimer (blinkIntervalMs);
        return;
    }

    stopTimer();
    setColour (juce::TextButton::buttonColourId, getNormalColour());
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

void CorvButton::timerCallback()
{
    advanceBlink();
}

void CorvButton::advanceBlink()
{
    // If the palette changes during a blink, the comparison fails and this step leads to the new
    // normal colour.
    if (currentColour == getNormalColour())
    {
        currentColour = style.palette[blinkColourIndex];
        setColour (juce::TextButton::textColourOnId, juce::Colours::darkgrey);
    }
    else
    {
        currentColour = getNormalColour();
        setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }

    setColour (juce::TextButton::buttonColourId, currentColour);
}
