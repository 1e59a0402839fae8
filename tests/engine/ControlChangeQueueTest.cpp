// The queue of control changes posted to the message thread: order, capacity, refusal when full
// without losing what it holds, several writers at once, and no allocation on the writer.

#include "engine/ControlChangeQueue.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
using Change = ControlChangeQueue::Change;

TEST (ControlChangeQueue, HandsChangesOutInTheOrderTheyWerePosted)
{
    ControlChangeQueue queue (8);
    EXPECT_EQ (queue.getCapacity(), 8);

    Change out;
    // Reading an empty queue reports false instead of waiting.
    EXPECT_FALSE (queue.read (out));

    // Several rounds, so positions wrap around the ring.
    for (int round = 0; round < 5; ++round)
    {
        // Six changes per round stay under the capacity of 8, so no write may be refused, while 30
        // changes in all pass through the ring.
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE (queue.write ({ i, round, (float) i * 0.1f, i % 2 == 0 }));

        for (int i = 0; i < 6; ++i)
        {
            ASSERT_TRUE (queue.read (out));
            EXPECT_EQ (out.id, i);
            EXPECT_EQ (out.controllerNumber, round);
            EXPECT_FLOAT_EQ (out.value, (float) i * 0.1f);
            EXPECT_EQ (out.appliesValue, i % 2 == 0);
        }

        EXPECT_FALSE (queue.read (out));
    }
}

TEST (ControlChangeQueue, RefusesChangesWhenFullAndKeepsWhatItHolds)
{
    ControlChangeQueue queue (5); // rounded up to 8
    ASSERT_EQ (queue.getCapacity(), 8);

    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (queue.write ({ i, -1, 0.0f }));

    EXPECT_FALSE (queue.write ({ 99, -1, 0.0f }));

    Change out;
    ASSERT_TRUE (queue.read (out));
    EXPECT_EQ (out.id, 0);
    EXPECT_TRUE (queue.write ({ 8, -1, 0.0f })); // one cell free again

    // Change 8 follows 1 to 7, which shows that the refused 99 took no cell and left no gap.
    for (int i = 1; i <= 8; ++i)
    {
        ASSERT_TRUE (queue.read (out));
        EXPECT_EQ (out.id, i);
    }
}

TEST (ControlChangeQueue, WritesWithoutAllocating)
{
    ControlChangeQueue queue (16);
    // Nothing is read, so 20 writes into a queue made for 16 cover refused writes as well as
    // accepted ones.
    EXPECT_NO_HEAP_TRAFFIC (for (int i = 0; i < 20; ++i) queue.write ({ i, i, 0.5f }));
}

TEST (ControlChangeQueue, KeepsEachWritersOrderWithSeveralWriters)
{
    constexpr int writers = 4;
    constexpr int perWriter = 20000;
    ControlChangeQueue queue (64);

    std::vector<std::thread> threads;

    // Each change carries its writer in id and that writer's running number in controllerNumber. A
    // refused write is tried again until it succeeds, so no number is skipped.
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&queue, w] {
            for (int i = 0; i < perWriter; ++i)
                while (! queue.write ({ w, i, 0.0f }))
                    std::this_thread::yield();
        });

    std::vector<int> next (writers, 0);
    int received = 0;
    Change out;

    // Reads while the writers run. Joining them first would never end, since 80000 changes do not
    // fit and the writers would keep retrying on a full queue.
    while (received < writers * perWriter)
    {
        if (! queue.read (out))
        {
            std::this_thread::yield();
            continue;
        }

        // Only the order within one writer is checked; changes of different writers may interleave
        // freely.
        ASSERT_EQ (out.controllerNumber, next[(size_t) out.id]) << "writer " << out.id;
        ++next[(size_t) out.id];
        ++received;
    }

    for (auto& t : threads)
        t.join();

    // All expected changes have been counted by now, so anything still in the queue would be a
    // duplicate.
    EXPECT_FALSE (queue.read (out));
}
} // namespace
