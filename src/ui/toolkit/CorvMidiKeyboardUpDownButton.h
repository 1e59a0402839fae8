#pragma once

// One of the two octave buttons at the ends of the on-screen keyboard: a small arrow that moves
// the keyboard's lowest visible key an octave down or up.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class CorvMidiKeyboardComponent;

class CorvMidiKeyboardUpDownButton : public juce::Button
{
public:
    /** Which way a click moves the keys. */
    enum class Direction
    {
        down,
        up
    };

    /** The keyboard owns the button. */
    CorvMidiKeyboardUpDownButton (CorvMidiKeyboardComponent& owner, Direction direction);

    Direction getDirection() const noexcept { return direction; }

    void clicked() override;
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    CorvMidiKeyboardComponent& owner;
    const Direction direction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvMidiKeyboardUpDownButton)
};
