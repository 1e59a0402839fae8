#pragma once

// One of the controller's host-parameter controls as a host parameter: its ID is made from the
// control's name (Controls::getParameterId(), "noise_gate"), its name is the control's name, its value the control's normalised form. A
// value the host sets goes to the controller as a normalised control value; a change of the
// control from anywhere else (user interface, MIDI learn, a patch) is told to the host through
// hostShouldHear(), except a value the host set itself, so the host never hears its own changes
// back as edits.
//
// Threads: the host calls getValue() and setValue() on its parameter or audio thread, which the
// controller allows; hostShouldHear() runs on the message thread, where the controller sends its
// notifications. The text conversions are pure and run anywhere.

#include "engine/CorvellaInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class ControlParameter : public juce::AudioProcessorParameterWithID
{
public:
    /** The controller must outlive the parameter (the processor stops forwarding to it by
        calling detach() before the controller goes). */
    ControlParameter (CorvellaInterface& controller, int controlId);

    int getControlId() const noexcept { return controlId; }

    /** The control's normalised value. */
    float getValue() const override;

    /** Applies the host's value to the control (no MIDI controller is recorded). */
    void setValue (float newValue) override;

    /** (default - minimum) / (maximum - minimum) of the control's table record. */
    float getDefaultValue() const override;

    /** The value a normalised value stores, in the control's own units: whole numbers for the
        controls stored as whole numbers (and the velocity curve), two decimals for the rest. */
    juce::String getText (float normalisedValue, int maximumLength) const override;

    /** The inverse of getText(): the normalised form of the number in the text. */
    float getValueForText (const juce::String& text) const override;

    /** Tells the host's listeners the control's new normalised value, unless it is the value the
        host itself set last. Message thread. */
    void hostShouldHear (float normalisedValue);

    /** After this the parameter answers its last values and forwards nothing. */
    void detach() noexcept { controllerPointer = nullptr; }

private:
    std::atomic<CorvellaInterface*> controllerPointer;
    const int controlId;

    // The value the host set last, or the value it was told last: the host's own idea of the
    // parameter. NaN until either happens.
    std::atomic<float> hostValue;
    std::atomic<float> lastValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlParameter)
};
