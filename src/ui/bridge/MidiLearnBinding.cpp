/*
 * Looks at MIDI learn from the control's side, turning its own "no control" marker into -1 for the
 * overlay.
 */
#include "ui/bridge/MidiLearnBinding.h"

#include "engine/MidiLearn.h"

MidiLearnBinding::MidiLearnBinding (const UiContext& context)
    : learn (context.getMidiLearn())
{
}

int MidiLearnBinding::findController (int controlId) const
{
    // The map pairs each controller with its control, so finding one by control takes a walk; the
    // first match wins.
    for (const auto& [controller, control] : learn.getMap())
        if (control == controlId)
            return controller;

    return -1;
}

int MidiLearnBinding::getWaitingControl() const
{
    const int waiting = learn.getLearningControl();
    return waiting == MidiLearn::noControl ? -1 : waiting;
}

void MidiLearnBinding::wait (int controlId)
{
    learn.setLearningControl (controlId);
}

void MidiLearnBinding::endWait()
{
    learn.setLearningControl (MidiLearn::noControl);
}

void MidiLearnBinding::clear (int controlId)
{
    // Zero is a valid controller number, so only a negative result means unbound.
    if (const int controller = findController (controlId); controller >= 0)
        learn.remove (controller);
}
