#pragma once

// The program's standard text button: palette entry 1 darkened as its colour, white text, and a
// blink (once a second between that colour and palette entry 7) with which the footer draws the
// eye to a button. Made by CorvComponent::addButton. Message thread only.

#include "ui/toolkit/UiStyle.h"

class CorvButton : public juce::TextButton,
                   private juce::Timer
{
public:
    static constexpr int blinkIntervalMs = 1000;
    static constexpr float normalDarkening = 0.4f;

    /** The style is not owned and must outlive the button. */
    explicit CorvButton (UiStyle& styleToUse);
    ~CorvButton() override;

    /** On: the button starts (or restarts) blinking, one advanceBlink() every blinkIntervalMs.
        Off: it stops and shows its normal colours. */
    void setBlinking (bool shouldBlink);
    bool isBlinking() const noexcept { return blinking; }

    /** One step of the blink, what the blink's timer calls: from the normal colour to palette
        entry 7 with dark grey text, from anything else back to the normal colour with white text. */
    void advanceBlink();

    /** The interval at which the blink's timer runs; 0 while it is stopped. */
    int getBlinkTimerInterval() const noexcept { return getTimerInterval(); }

    /** Palette entry 1 darkened by normalDarkening. */
    juce::Colour getNormalColour() const;

    /** The colour the blink last showed (the normal colour until the first step); stopping the
        blink keeps it. */
    juce::Colour getCurrentColour() const noexcept { return currentColour; }

    const UiStyle& getStyle() const noexcept { return style; }

private:
    void timerCallback() override;

    UiStyle& style;
    bool blinking = false;
    juce::Colour currentColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvButton)
};
