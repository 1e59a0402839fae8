#pragma once

// Hands a display the engine's data of each tick: the player's display frame and every MIDI
// message the player sent, from the engine the context names as its display-frame source. The feed
// registers with that engine when it is made and leaves it when it goes; a context without a
// source (the fakes') makes a feed that never calls. The listener is the display; a display that
// needs the recognition frame as well copies it through the context's player when a frame comes.
//
// Message thread only: the engine calls during its update on the main window's tick, without a
// lock held.

#include "ui/bridge/UiContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

class DisplayFrameFeed
{
public:
    /** What a display hears; each call does nothing by default. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The player's display frame of this tick; valid only during the call. */
        virtual void frameReady (const TarvexFrame& frame) { juce::ignoreUnused (frame); }

        /** One message the player sent, all of a tick's before its frame. */
        virtual void midiFromEngine (const juce::MidiMessage& message) { juce::ignoreUnused (message); }
    };

    /** Registers with the context's display-frame source, when it has one. The listener must
        outlive the feed. */
    DisplayFrameFeed (const UiContext& context, Listener& listener);

    /** Leaves the engine: once it has returned, the listener hears nothing more. */
    ~DisplayFrameFeed();

    /** Whether the feed is registered with an engine. */
    bool isConnected() const noexcept;

private:
    class Observer;
    std::unique_ptr<Observer> observer;

    JUCE_DECLARE_NON_COPYABLE (DisplayFrameFeed)
};
