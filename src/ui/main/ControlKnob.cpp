/*
 * Converts between control value and knob position by one scale: at scale 50, a stored 0.8 shows
 * as 40 and 40 applies 0.8.
 */
#include "ui/main/ControlKnob.h"

ControlKnob::ControlKnob (juce::Slider& knobToUse, int id, double scaleToUse)
    : knob (knobToUse),
      controlId (id),
      scale (scaleToUse)
{
}

void ControlKnob::show (const ControlBinding& controls)
{
    knob.setValue ((double) controls.getValue (controlId) * scale, juce::dontSendNotification);
}

void ControlKnob::apply (ControlBinding& controls) const
{
    controls.apply (controlId, knob.getValue() / scale);
}
