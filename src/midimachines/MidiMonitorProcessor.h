#pragma once

// The "MIDI Monitor" tool: logs every MIDI message its block's frame produces, as the player's
// own MIDI output would send it (the frame's MIDI events, then the note-offs, note-ons, pressure
// and bends found by comparing the frame's notes with the previous block's), into a queue of the
// newest messages that the monitor display empties. When the queue is full the oldest message
// makes room. Its output frame is never written, so it passes nothing on.
//
// Threads: process() writes the log on the render thread; readLoggedMessages() empties it on the
// message thread. The log is a lock-free single-producer, single-consumer queue: neither side
// waits for the other.

#include "midimachines/MidiProcessor.h"
#include "model/MidiMessageFifo.h"

class MidiMonitorProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiMonitorProcessor>;

    /** Slots of the log; one always stays free, so it holds one message less. */
    static constexpr int logCapacity = 50;

    MidiMonitorProcessor();
    ~MidiMonitorProcessor() override;

    juce::String getName() override { return "MIDI Monitor"; }

    /** One block: turns the frame into MIDI against the notes of the previous block and logs
        every message in order, dropping the oldest when the log is full. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** Moves up to `maxMessages` logged messages, oldest first, into destination and answers how
        many it moved. Message thread. */
    int readLoggedMessages (juce::MidiMessage* destination, int maxMessages);

    /** Messages waiting in the log (a snapshot). Any thread. */
    int getNumLoggedMessages() const noexcept { return messageLog.getNumReady(); }

private:
    MidiMessageFifo messageLog { logCapacity };
    std::vector<NoteKey> sentNoteKeys;
    juce::MidiBuffer blockMidi;

    JUCE_DECLARE_NON_COPYABLE (MidiMonitorProcessor)
};
