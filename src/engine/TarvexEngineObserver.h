#pragma once

// What the engine reports to the rest of the program: its log lines, the MIDI messages the player
// produced and the player's latest display frame. Every notification does nothing by default, so
// an observer implements only what it needs.
//
// Observers register with TarvexEngine::addObserver() while they are built and leave with
// TarvexEngine::removeObserver() while they are destroyed. An observer that sets `engine` is
// removed from that engine by this base's destructor instead.
//
// Threads: frameReady(), midiFromEngine() and recordingFinished() arrive on the message thread during the engine's
// update(): all MIDI messages of a tick first, then the frame. logMessage() arrives on the
// message thread, except the line of TarvexEngine::prepare(), which arrives on the thread the
// host prepares the plug-in on. Observers are called without any lock held.

#include "engine/LogLevel.h"
#include "instruments/song/Track.h"

#include <juce_audio_basics/juce_audio_basics.h>

class TarvexEngine;
class TarvexFrame;
class TarvexPlayer;

class TarvexEngineObserver
{
public:
    TarvexEngineObserver() = default;

    /** Removes this observer from `engine` when it is set. */
    virtual ~TarvexEngineObserver();

    /** One log line of the engine or its player, without a line end. */
    virtual void logMessage (LogLevel level, const juce::String& text) {}

    /** The player's display frame of this tick; valid only during the call. */
    virtual void frameReady (TarvexPlayer& player, const TarvexFrame& frame) {}

    /** One message the player produced, time-stamped with its sample position in the player's
        block. Every queued message reaches every observer once, in order. */
    virtual void midiFromEngine (TarvexPlayer& player, const juce::MidiMessage& message) {}

    /** A recording the engine handed over, finished: the track holds its WAV image. Arrives on
        the message thread during the engine's update(), once per observer, every observer
        receiving the same track. */
    virtual void recordingFinished (TarvexPlayer& player, Track::Ptr track) {}

    /** When set, the destructor removes this observer from that engine. */
    TarvexEngine* engine = nullptr;

    /** Only observers with this flag receive frameReady() and midiFromEngine(). */
    bool receivesPlayerData = true;

private:
    JUCE_DECLARE_NON_COPYABLE (TarvexEngineObserver)
};
