// The real-time swap of a counted reference: publishing, the release queue, destruction on the
// message thread only, and one thread swapping while another takes references.

#include "model/RealtimeSwap.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** Counts live instances and the instances destroyed on any thread but the owner's. */
struct Tracked : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<Tracked>;

    struct Counters
    {
        std::atomic<int> live { 0 };
        std::atomic<int> destroyedElsewhere { 0 };
        std::thread::id ownerThread = std::this_thread::get_id();
    };

    Tracked (Counters& c, int v)
        : counters (c),
          value (v)
    {
        ++counters.live;
    }

    ~Tracked() override
    {
        if (std::this_thread::get_id() != counters.ownerThread)
            ++counters.destroyedElsewhere;
        magic = 0;
        --counters.live;
    }

    /** Reads and writes the object's memory, as processing a block would. */
    bool work() noexcept
    {
        for (auto& s : samples)
            s = s * 0.5f + (float) value;
        return magic == expectedMagic;
    }

    static constexpr uint32_t expectedMagic = 0x5eedf00d;
    Counters& counters;
    const int value;
    uint32_t magic = expectedMagic;
    float samples[64] {};
};
} // namespace

TEST (RealtimeSwap, PublishesAndClears)
{
    Tracked::Counters counters;
    RealtimeSwap<Tracked> swap;
    EXPECT_TRUE (swap.isEmpty());
    EXPECT_EQ (swap.get(), nullptr);

    Tracked::Ptr first (new Tracked (counters, 1));
    swap.set (first);
    EXPECT_FALSE (swap.isEmpty());
    EXPECT_EQ (swap.get(), first);

    swap.clear();
    EXPECT_TRUE (swap.isEmpty());
    EXPECT_EQ (swap.get(), nullptr);
    EXPECT_EQ (counters.live, 1) << "the caller still holds it";
}

TEST (RealtimeSwap, AReplacedObjectNobodyHoldsGoesAtOnce)
{
    Tracked::Counters counters;
    RealtimeSwap<Tracked> swap;
    swap.set (new Tracked (counters, 1));
    swap.set (new Tracked (counters, 2));

    EXPECT_EQ (counters.live, 1);
    EXPECT_EQ (swap.getNumPending(), 0);
    EXPECT_EQ (swap.get()->value, 2);
}

TEST (RealtimeSwap, AReaderNeverDropsTheLastReference)
{
    Tracked::Counters counters;
    RealtimeSwap<Tracked> swap;
    swap.set (new Tracked (counters, 1));

    auto held = swap.get(); // as the render thread holds it during a block
    swap.clear();
    EXPECT_EQ (counters.live, 1);
    EXPECT_EQ (swap.getNumPending(), 1);

    held = nullptr; // the reader lets go: the queue still holds it
    EXPECT_EQ (counters.live, 1);

    swap.releasePending();
    EXPECT_EQ (counters.live, 0);
    EXPECT_EQ (swap.getNumPending(), 0);
}

TEST (RealtimeSwap, QueuedObjectsWaitForEveryOtherHolder)
{
    Tracked::Counters counters;
    RealtimeSwap<Tracked> swap;
    Tracked::Ptr editorsReference (new Tracked (counters, 1));
    swap.set (editorsReference);
    swap.set (new Tracked (counters, 2));

    swap.releasePending();
    EXPECT_EQ (counters.live, 2);

    editorsReference = nullptr;
    swap.releasePending();
    EXPECT_EQ (counters.live, 1);
}

TEST (RealtimeSwap, AnObjectPublishedAgainIsStillReleasedOnce)
{
    // The same object may come back: set twice in a row, or set again while its earlier
    // replacement still waits in the queue. Once nobody holds it, it must go.
    Tracked::Counters counters;
    RealtimeSwap<Tracked> swap;
    Tracked::Ptr first (new Tracked (counters, 1));

    swap.set (first);
    swap.set (first);
    EXPECT_EQ (swap.get(), first);

    auto held = swap.get(); // keeps `first` queued when it is replaced next
    swap.set (new Tracked (counters, 2));
    swap.set (first);
    swap.clear();
    held = nullptr;
    first = nullptr;

    swap.releasePending();
    EXPECT_EQ (counters.live, 0);
    EXPECT_EQ (swap.getNumPending(), 0);
}

TEST (RealtimeSwap, DestructionReleasesEverything)
{
    Tracked::Counters counters;
    {
        RealtimeSwap<Tracked> swap;
        swap.set (new Tracked (counters, 1));
        auto held = swap.get();
        swap.set (new Tracked (counters, 2));
        held = nullptr;
        EXPECT_EQ (counters.live, 2);
    }
    EXPECT_EQ (counters.live, 0);
}

TEST (RealtimeSwap, TakingAReferenceDoesNotAllocate)
{
    Tracked::Counters counters;
    RealtimeSwap<Tracked> swap;
    swap.set (new Tracked (counters, 1));

    EXPECT_NO_HEAP_TRAFFIC ({
        auto reference = swap.get();
        reference->work();
    });
}

TEST (RealtimeSwap, SwappingWhileAnotherThreadTakesReferences)
{
    Tracked::Counters counters;
    RealtimeSwap<Tracked> swap;
    std::atomic<bool> running { true };
    std::atomic<int> corrupted { 0 };
    std::atomic<long> taken { 0 };

    std::thread reader ([&] {
        while (running.load())
        {
            if (auto object = swap.get())
            {
                if (! object->work())
                    ++corrupted;
                ++taken;
            }
        }
    });

    // Swapping goes on until the reader has taken many references, however the threads run.
    constexpr int swaps = 20000;
    constexpr int minimumTaken = 1000;
    for (int i = 0; i < swaps || taken.load() < minimumTaken; ++i)
    {
        if (i % 7 == 3)
            swap.clear();
        else
            swap.set (new Tracked (counters, i));

        if (i % 16 == 0)
            swap.releasePending();
    }

    running = false;
    reader.join();

    EXPECT_GE (taken.load(), minimumTaken);
    EXPECT_EQ (corrupted.load(), 0);
    EXPECT_EQ (counters.destroyedElsewhere.load(), 0) << "the reader destroyed an object";

    swap.releasePending();
    EXPECT_EQ (swap.getNumPending(), 0);
    EXPECT_EQ (counters.live.load(), swap.isEmpty() ? 0 : 1);
}
