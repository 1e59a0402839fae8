#pragma once

// A lock-free single-producer, single-consumer ring of counted references, used to hand finished
// recordings from the render thread to the message thread. push() takes a reference of its own
// (an atomic increment: no allocation, no lock) and fails when the ring is full; pop() hands that
// reference to the consumer. Only the consumer ever removes entries: a full ring refuses the
// producer, it never drains itself from the producing side.
//
// Threads: one producer thread calls push(), one consumer thread calls pop(); the ring's storage
// is made by the constructor. Entries still queued are released by the destructor (consumer's
// thread).
//
// ObjectType: a juce::ReferenceCountedObject (or anything with the same counting interface).

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

template <typename ObjectType>
class PointerFifo
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ObjectType>;

    /** A ring that holds up to `capacity` entries. */
    explicit PointerFifo (int capacity)
        : slots ((size_t) juce::jmax (1, capacity) + 1)
    {
    }

    ~PointerFifo()
    {
        while (pop() != nullptr)
        {
        }
    }

    /** Queues a reference to object; false (nothing queued) when the ring is full or object is
        null. Producer only; never allocates or frees. */
    bool push (ObjectType* object) noexcept
    {
        if (object == nullptr)
            return false;

        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto next = (write + 1) % slots.size();

        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        object->incReferenceCount();
        slots[write] = object;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    /** The oldest entry, or null when the ring is empty. Consumer only. */
    Ptr pop()
    {
        const auto read = readIndex.load (std::memory_order_relaxed);

        if (read == writeIndex.load (std::memory_order_acquire))
            return {};

        Ptr object (slots[read]);
        slots[read]->decReferenceCountWithoutDeleting(); // the queue's reference now lives in `object`
        slots[read] = nullptr;
        readIndex.store ((read + 1) % slots.size(), std::memory_order_release);
        return object;
    }

    /** Entries queued now (approximate while the other thread works). Any thread. */
    int size() const noexcept
    {
        const auto write = writeIndex.load();
        const auto read = readIndex.load();
        return (int) ((write + slots.size() - read) % slots.size());
    }

    int capacity() const noexcept { return (int) slots.size() - 1; }

private:
    std::vector<ObjectType*> slots;
    std::atomic<size_t> writeIndex { 0 };
    std::atomic<size_t> readIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE (PointerFifo)
};
