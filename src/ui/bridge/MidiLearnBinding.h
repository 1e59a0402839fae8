#pragma once

// What the MIDI learn overlay does with MIDI learn (engine/MidiLearn.h): which controller (CC) a
// control is bound to, which control waits for the next CC, and clearing a control's binding.
// The controller binds the awaited CC itself when it arrives and tells the control observers.
//
// Message thread only, like MidiLearn.

#include "ui/bridge/UiContext.h"

class MidiLearnBinding
{
public:
    /** The context's MIDI learn outlives the binding. */
    explicit MidiLearnBinding (const UiContext& context);

    /** The CC bound to the control, or -1. */
    int findController (int controlId) const;

    /** The control that waits for a CC, or -1 when none does. */
    int getWaitingControl() const;

    /** The control waits for the next CC (replacing any other's wait). */
    void wait (int controlId);

    /** No control waits any more. */
    void endWait();

    /** Removes the control's binding, when it has one (the patch keeps its stored one). */
    void clear (int controlId);

private:
    MidiLearn& learn;
};
