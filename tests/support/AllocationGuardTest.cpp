// The allocation guard itself must see every allocation path, or the real-time tests prove
// nothing.

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

TEST (AllocationGuard, SeesEveryAllocationPath)
{
    {
        AllocationGuard guard;
        auto p = std::make_unique<int> (3);
        int* volatile kept = p.get(); // volatile: clang may otherwise drop the unused allocation
        (void) kept;
        EXPECT_EQ (guard.allocations(), 1);
    }
    {
        AllocationGuard guard;
        void* volatile p = std::malloc (100); // volatile: the pair must not be optimised away
        const long allocations = guard.allocations();
        const auto bytes = guard.bytesAllocated();
        std::free (p);
        EXPECT_EQ (allocations, 1);
        EXPECT_EQ (bytes, 100u);
    }
    {
        AllocationGuard guard;
        juce::HeapBlock<float> block (1000);
        float* volatile data = block.get(); // volatile: the block must not be optimised away
        data[0] = 1.0f;
        EXPECT_GE (guard.allocations(), 1);
    }
    {
        AllocationGuard guard;
        std::vector<int> v;
        v.reserve (64);
        EXPECT_EQ (guard.allocations(), 1);
    }
}

TEST (AllocationGuard, CountsOnlyTheCallingThread)
{
    AllocationGuard guard;
    std::thread other ([] { std::vector<int> v (1000); });
    const long beforeJoin = guard.allocations(); // the thread object itself may allocate
    other.join();
    EXPECT_EQ (guard.allocations(), beforeJoin);
}

TEST (AllocationGuard, CountsFreesOnTheCallingThread)
{
    void* volatile kept = std::malloc (64); // volatile: the pair must not be optimised away
    auto owned = std::make_unique<int> (5);
    {
        AllocationGuard guard;
        std::free (kept);
        owned.reset();
        std::free (nullptr); // frees nothing
        EXPECT_EQ (guard.frees(), 2);
        EXPECT_EQ (guard.allocations(), 0);
    }
    {
        AllocationGuard guard;
        std::thread other ([] { delete new int (1); });
        const long beforeJoin = guard.frees();
        other.join();
        EXPECT_EQ (guard.frees(), beforeJoin) << "the other thread's free is not counted";
    }
}
