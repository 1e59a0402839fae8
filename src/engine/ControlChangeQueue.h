#pragma once

// A fixed-capacity queue of control changes that any number of threads may write and one thread
// (the message thread) reads. It never blocks and never allocates after construction: a host may
// change parameters from its audio thread and its parameter thread at once, and the controller
// posts what it cannot do there (store the value in the patch tree, rebuild the recogniser, tell
// the observers) for the message thread, which takes the changes in the order they were posted.
//
// The ring is a bounded queue with a sequence number per cell: a writer claims a position with a
// compare-and-swap of the write position, fills the cell and then publishes it by its sequence
// number; the reader takes cells in position order once they are published. A full queue refuses
// the change (write() answers false); the caller keeps it elsewhere.
//
// Threads: write() from any thread; read() from one reading thread at a time.

#include <atomic>
#include <cstdint>
#include <memory>

class ControlChangeQueue
{
public:
    /** One control change as setNormalisedControlValue() received it. */
    struct Change
    {
        int id = 0;
        int controllerNumber = -1;
        float value = 0.0f;
        bool appliesValue = true; // false: only the controller number is to be recorded
    };

    /** capacity is rounded up to a power of two. */
    explicit ControlChangeQueue (int capacity);

    /** Posts a change: false (nothing posted) when the queue is full. Any thread; lock-free. */
    bool write (const Change& change) noexcept;

    /** Takes the oldest published change: false when none is waiting. Reading thread. */
    bool read (Change& change) noexcept;

    int getCapacity() const noexcept { return (int) mask + 1; }

private:
    struct Cell
    {
        std::atomic<uint64_t> sequence { 0 };
        Change change;
    };

    uint64_t mask;
    std::unique_ptr<Cell[]> cells;
    alignas (64) std::atomic<uint64_t> writePosition { 0 };
    alignas (64) std::atomic<uint64_t> readPosition { 0 };
};
