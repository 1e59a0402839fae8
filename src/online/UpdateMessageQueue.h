#pragma once

// The ring that carries one run's update messages from the update checker's thread to the main
// window: a juce::AbstractFifo of `bufferSize` slots, of which one always stays free, so it
// holds at most `capacity` (99) messages. post() never loses the newest message: when the ring
// is full it drops the oldest one first, so a run that finds more than `capacity` facts (many
// sample banks) keeps its last ones and its final result.
//
// Dropping the oldest reads from the producer's side, so the ring has one reader at a time by
// contract, not by construction: while a run posts, nothing else reads. The update checker
// keeps that contract for the main window: it hands messages out only once its run has
// finished (UpdateCheckerThread::takeMessage) and empties the ring before it starts another.
//
// Threads: write(), post() and read() are lock-free. One producer writes and posts; read() on
// the producer's thread while it posts, or on the consumer's thread once the producer has
// published that it is done (an acquire of what the producer released after its last post).

#include "online/UpdateMessage.h"

#include <array>

class UpdateMessageQueue
{
public:
    static constexpr int bufferSize = 100;
    static constexpr int capacity = bufferSize - 1;

    UpdateMessageQueue() = default;

    /** Copies up to n references into the free slots in order and returns how many it wrote. The
        reference a slot held before is released as it is overwritten. */
    int write (const UpdateMessage::Ptr* messages, int n);

    /** Copies up to n references out of the ring in order, oldest first, and returns how many.
        The slots keep their references until a later write overwrites them. */
    int read (UpdateMessage::Ptr* out, int n);

    /** Writes the message, first dropping the oldest one when the ring is full. */
    void post (UpdateMessage::Ptr message);

    /** Drops everything queued. Only while no one writes (before a run starts). */
    void clear();

    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { bufferSize };
    std::array<UpdateMessage::Ptr, (size_t) bufferSize> slots;

    JUCE_DECLARE_NON_COPYABLE (UpdateMessageQueue)
};
