#pragma once

// One of the controller's host-parameter controls as a host parameter: its ID is made from the
// control's name (Controls::getParameterId(), "noise_gate"), its name is the control's name, its value the control's normalised form. A
// value the host sets goes to the controller as a normalised control value; a change of the
// control from anywhere else (user interface, MIDI learn, a patch) is told to the host through
// hostShouldHear(), except a value the host knows already: the value it set itself, the value it
// was told last, the value it read when it made the parameter, or the value of a state it handed
// the plug-in and read back (hostReadsRestoredValue()). So the host never hears its own changes
// back as edits, and a restore of its state is no edit.
//
// While a host's state waits for the plug-in to restore it, the parameter answers the value that
// restore will give (showRestoredValue()), so that a host reading the parameters after handing
// the state reads what the plug-in is about to play.
//
// Threads: the host calls getValue() and setValue() on its parameter or audio thread, which the
// controller allows; hostShouldHear() runs on the message thread, where the controller sends its
// notifications; the restored value is set and cleared on any thread (a host hands its state on a
// thread of its own), lock-free. The text conversions are pure and run anywhere.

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

    /** The control's normalised value; while a restore is shown, the value it will give. */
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
        host knows already (see the file comment). Message thread. */
    void hostShouldHear (float normalisedValue);

    /** A host's state waits to be restored: until clearRestoredValue(), getValue() answers the
        normalised value the restore gives the control. Any thread. */
    void showRestoredValue (float normalisedValue) noexcept;

    /** The host has read the value the restore gives (it reads the parameters back after it
        handed the state): the restore's notification of that value is no news to it. Any
        thread, after showRestoredValue(). */
    void hostReadsRestoredValue() noexcept;

    /** The waiting state was restored, replaced or dropped: getValue() answers the control's
        value again. Any thread. */
    void clearRestoredValue() noexcept;

    /** After this the parameter answers its last values and forwards nothing. */
    void detach() noexcept { controllerPointer = nullptr; }

private:
    std::atomic<CorvellaInterface*> controllerPointer;
    const int controlId;

    // The host's own idea of the parameter: the value it read when it made the parameter, set
    // last, was told last or read back from a state it handed the plug-in.
    std::atomic<float> hostValue;
    std::atomic<float> lastValue;

    // The value the waiting state's restore gives the control; NaN while no state waits.
    std::atomic<float> restoredValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlParameter)
};
