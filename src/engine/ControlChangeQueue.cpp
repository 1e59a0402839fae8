#include "engine/ControlChangeQueue.h"

#include <juce_core/juce_core.h>

ControlChangeQueue::ControlChangeQueue (int capacity)
    : mask ((uint64_t) juce::nextPowerOfTwo (juce::jmax (2, capacity)) - 1),
      cells (new Cell[mask + 1])
{
    for (uint64_t i = 0; i <= mask; ++i)
        cells[i].sequence.store (i, std::memory_order_relaxed);
}

bool ControlChangeQueue::write (const Change& change) noexcept
{
    auto position = writePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[position & mask];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        const auto difference = (int64_t) sequence - (int64_t) position;

        if (difference == 0)
        {
            // The cell is free for this position: claim the position, then fill and publish.
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.change = change;
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false; // the reader has not taken this cell's previous change yet: full
        }
        else
        {
            position = writePosition.load (std::memory_order_relaxed);
        }
    }
}

bool ControlChangeQueue::read (Change& change) noexcept
{
    const auto position = readPosition.load (std::memory_order_relaxed);
    auto& cell = cells[position & mask];

    // Unpublished (or still being filled by a writer that claimed it): nothing to read yet.
    if (cell.sequence.load (std::memory_order_acquire) != position + 1)
        return false;

    change = cell.change;
    cell.sequence.store (position + mask + 1, std::memory_order_release);
    readPosition.store (position + 1, std::memory_order_relaxed);
    return true;
}
