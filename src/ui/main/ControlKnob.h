#pragma once

// A knob of the control panel that shows one control on one scale: the knob's position is the
// control's value times the scale, and a turn applies position / scale. The same scale serves a
// refresh, an outside change (the host, MIDI learn, a share code) and the user's turn, so a knob
// never jumps when touched after automation. A value beyond the knob's range shows the knob at its
// end.
//
// Message thread only.

#include "ui/bridge/ControlBinding.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ControlKnob
{
public:
    ControlKnob (juce::Slider& knob, int controlId, double scale);

    /** Moves the knob to the control's stored value, without notification. */
    void show (const ControlBinding& controls);

    /** Applies the knob's position to the control. */
    void apply (ControlBinding& controls) const;

    juce::Slider& getKnob() const noexcept { return knob; }
    int getControlId() const noexcept { return controlId; }

private:
    juce::Slider& knob;
    const int controlId;
    const double scale;
};
