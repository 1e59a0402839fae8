#pragma once

// A fixed-capacity, single-producer single-consumer queue of MIDI messages that never blocks and
// never allocates for messages of up to 8 bytes. It holds capacity - 1 messages: one slot always
// stays free. A producer that finds it full calls writeDroppingOldest(), which pops the oldest
// message and writes once more, so the producer may act as a second reader. Both readers claim an
// element by a compare-and-swap of the read position before copying it out, and a slot is handed
// back to the producer only after its reader has finished copying.
//
// Producer thread: write(), writeDroppingOldest(). Consumer thread: pop(), getNumReady().

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

class MidiMessageFifo
{
public:
    explicit MidiMessageFifo (int capacity);
    ~MidiMessageFifo();

    /** Stores one message: 1 when stored, 0 when the queue was full (nothing changes then). */
    int write (const juce::MidiMessage& message);

    /** Copies out up to n waiting messages, oldest first; returns how many were copied. */
    int pop (juce::MidiMessage* destination, int n);

    /** The producer's rule: when the queue is full, the oldest message is dropped and the write
        tried once more, so a full queue keeps the newest messages. Never loops or waits. While
        a reader is still copying out the element whose slot the write needs, dropping more
        elements would not free it: the new message is lost instead of the queue's contents. */
    void writeDroppingOldest (const juce::MidiMessage& message);

    int getCapacity() const noexcept { return capacity; }

    /** Messages waiting (a snapshot). */
    int getNumReady() const noexcept;

private:
    struct Slot
    {
        std::atomic<uint64_t> sequence { 0 };
        juce::MidiMessage message;
    };

    enum class WriteResult
    {
        stored,
        full,
        slotBusy
    };

    WriteResult tryWrite (const juce::MidiMessage& message);
    bool popOne (juce::MidiMessage& destination);

    const int capacity;
    std::unique_ptr<Slot[]> slots;
    alignas (64) std::atomic<uint64_t> writePosition { 0 };
    alignas (64) std::atomic<uint64_t> readPosition { 0 };

    JUCE_DECLARE_NON_COPYABLE (MidiMessageFifo)
};
