/*
 * Connects a keyboard and an engine in both directions: engine frames light keys, and played notes
 * go to the session. The note path is set up even when there is no frame source.
 */
#include "ui/bridge/KeyboardEngineLink.h"

#include "engine/TarvexEngine.h"

KeyboardEngineLink::KeyboardEngineLink (const UiContext& context, CorvMidiKeyboardComponent& keyboardToUse)
    : session (context.getSession()),
      keyboard (keyboardToUse)
{
    keyboard.setNoteOutput (this);

    if (auto* source = context.getDisplayFrameSource())
    {
        source->addObserver (this);
        engine = source; // the observer base leaves the engine when the link goes
    }
}

KeyboardEngineLink::~KeyboardEngineLink()
{
    // Detached so the keyboard keeps no pointer to a destroyed link.
    keyboard.setNoteOutput (nullptr);
}

void KeyboardEngineLink::frameReady (TarvexPlayer&, const TarvexFrame& frame)
{
    keyboard.showNotes (frame);
}

void KeyboardEngineLink::sendNote (int note, juce::uint8 velocity)
{
    session.sendNote (note, velocity);
}
