#pragma once

// The value control of the preferences dialog: a component holding one horizontal slider of
// whole steps between a minimum and a maximum, without a text box, not moved by the mouse wheel,
// on a 0xff242424 track with a grey thumb, drawn by the program's look and feel. It paints no ground
// of its own; the slider fills it.
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"

class CorvSlider : public CorvComponent
{
public:
    static const juce::Colour trackColour;
    static const juce::Colour thumbColour;

    /** Takes the owner's style and adds itself to the owner as a visible child; the listener
        (may be null) hears the slider's changes. */
    CorvSlider (CorvComponent& owner, juce::Slider::Listener* listener, const juce::String& tooltip, double minimum,
                double maximum);
    ~CorvSlider() override;

    void resized() override;

    juce::Slider& getSlider() noexcept { return slider; }

private:
    juce::Slider slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvSlider)
};
