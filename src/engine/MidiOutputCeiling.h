#pragma once

// The ceiling of the MIDI the player sends in one host block, to the host, the MIDI output device
// and the message thread's queue. Every frame of the rack keeps the ceiling of a frame's MIDI
// (TarvexFrame::maxMidiBytes), the four MIDI machine slots together too, since each works on the
// frame the one before it sent on; a host block that the player runs as several sub-blocks keeps
// it as well: each sub-block's frame MIDI takes what the sub-blocks before it left. The messages
// of the frame's notes (TarvexFrame::toMidi(): note ends above all) always go, whatever the
// ceiling dropped. What was dropped, here and on the way through the rack (the frame's
// midiDropped: at the host's input, by a machine that does not say its own), is counted, and the
// first drop is said once in the log.
//
// Threads: beginHostBlock() and take() on the render thread; getDropped() on any thread;
// popLogLine() on the message thread.

#include "model/TarvexFrame.h"

#include <atomic>

class MidiOutputCeiling
{
public:
    /** A host block begins: the whole ceiling is there again. */
    void beginHostBlock() noexcept { bytesLeft = TarvexFrame::maxMidiBytes; }

    /** A sub-block's frame goes out: answers the bytes of its MIDI that go (whole messages from
        its first, for TarvexFrame::toMidi()), and counts those that do not with the frame's
        drops. */
    int take (const TarvexFrame& frame) noexcept;

    /** Messages dropped so far. Any thread. */
    int getDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

    /** What the log says before the number of messages dropped and TarvexFrame::midiCeilingNotice(). */
    static constexpr const char* logPrefix = "The rack's MIDI output: ";

    /** Message thread: the first drop, once; false otherwise. */
    bool popLogLine (juce::String& line);

private:
    int bytesLeft = TarvexFrame::maxMidiBytes; // render thread
    std::atomic<int> dropped { 0 };
    bool said = false; // message thread
};
