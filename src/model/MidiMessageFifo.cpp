#include "model/MidiMessageFifo.h"

// Each slot carries a sequence number: a slot whose sequence equals the write position is free
// for that write; one whose sequence equals position + 1 holds the element at that position.
// A reader that has copied position p out sets the sequence to p + capacity, handing the slot to
// the write that will wrap onto it.

MidiMessageFifo::MidiMessageFifo (int capacityToUse)
    : capacity (juce::jmax (2, capacityToUse)),
      slots (new Slot[(size_t) capacity])
{
    for (int i = 0; i < capacity; ++i)
        slots[(size_t) i].sequence.store ((uint64_t) i, std::memory_order_relaxed);
}

MidiMessageFifo::~MidiMessageFifo() = default;

MidiMessageFifo::WriteResult MidiMessageFifo::tryWrite (const juce::MidiMessage& message)
{
    const uint64_t position = writePosition.load (std::memory_order_relaxed);

    // One slot always stays free, so at most capacity - 1 messages wait.
    if (position - readPosition.load (std::memory_order_seq_cst) >= (uint64_t) (capacity - 1))
        return WriteResult::full;

    auto& slot = slots[(size_t) (position % (uint64_t) capacity)];

    // A reader that claimed this slot's previous element may still be copying it out.
    if (slot.sequence.load (std::memory_order_acquire) != position)
        return WriteResult::slotBusy;

    slot.message = message;
    slot.sequence.store (position + 1, std::memory_order_release);
    writePosition.store (position + 1, std::memory_order_seq_cst);
    return WriteResult::stored;
}

int MidiMessageFifo::write (const juce::MidiMessage& message)
{
    return tryWrite (message) == WriteResult::stored ? 1 : 0;
}

bool MidiMessageFifo::popOne (juce::MidiMessage& destination)
{
    uint64_t position = readPosition.load (std::memory_order_seq_cst);

    for (;;)
    {
        auto& slot = slots[(size_t) (position % (uint64_t) capacity)];
        const uint64_t sequence = slot.sequence.load (std::memory_order_acquire);

        if (sequence != position + 1)
        {
            // Either nothing is written at this position yet, or another reader took it and
            // moved on: only the first means the queue is empty.
            const uint64_t current = readPosition.load (std::memory_order_seq_cst);
            if (current == position)
                return false;
            position = current;
            continue;
        }

        if (readPosition.compare_exchange_weak (position, position + 1, std::memory_order_seq_cst))
        {
            destination = slot.message;
            slot.sequence.store (position + (uint64_t) capacity, std::memory_order_release);
            return true;
        }
        // Another reader took this element; position now holds the fresh read position.
    }
}

int MidiMessageFifo::pop (juce::MidiMessage* destination, int n)
{
    int count = 0;
    while (count < n && popOne (destination[count]))
        ++count;
    return count;
}

void MidiMessageFifo::writeDroppingOldest (const juce::MidiMessage& message)
{
    if (tryWrite (message) != WriteResult::full)
        return;

    juce::MidiMessage dropped;
    if (pop (&dropped, 1) == 1)
        write (message);
}

int MidiMessageFifo::getNumReady() const noexcept
{
    const uint64_t written = writePosition.load (std::memory_order_acquire);
    const uint64_t read = readPosition.load (std::memory_order_acquire);
    return written > read ? (int) (written - read) : 0;
}
