#pragma once

// Ties an on-screen keyboard to the running program: the engine's display frame of each tick
// marks the keys it sounds (registered as the engine's observer while the link lives), and the
// notes played with the mouse go into the engine's queue through the context's session. A context
// without a frame source (the fakes') still carries the notes.
//
// Message thread only: frames arrive during the engine's message-thread update, and the queue's
// one producer is the message thread.

#include "engine/TarvexEngineObserver.h"
#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvMidiKeyboardComponent.h"

class KeyboardEngineLink : private TarvexEngineObserver,
                           private CorvMidiKeyboardComponent::NoteOutput
{
public:
    /** The keyboard and the context's collaborators must outlive the link. */
    KeyboardEngineLink (const UiContext& context, CorvMidiKeyboardComponent& keyboard);
    ~KeyboardEngineLink() override;

private:
    void frameReady (TarvexPlayer& player, const TarvexFrame& frame) override;
    void sendNote (int note, juce::uint8 velocity) override;

    UiContext::Session& session;
    CorvMidiKeyboardComponent& keyboard;

    JUCE_DECLARE_NON_COPYABLE (KeyboardEngineLink)
};
