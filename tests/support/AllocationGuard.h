#pragma once

// Counts heap allocations made by the calling thread while a guard is alive. The test binary
// replaces malloc, calloc, realloc, the aligned allocators and the global operator new (or, when
// it is sanitized, hooks into the sanitizer's allocator), so every allocation path (std
// containers, juce::HeapBlock, juce::String) is seen.
//
//     {
//         AllocationGuard guard;
//         frame.copyFrom (other);
//         EXPECT_EQ (guard.allocations(), 0);
//     }
//
// EXPECT_NO_ALLOCATION (statement) runs the statement under a guard and fails the test when it
// allocated. Only the calling thread is counted.

#include <cstddef>

class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocations made on this thread since the guard was created. */
    long allocations() const;

    /** Bytes requested by those allocations. */
    std::size_t bytesAllocated() const;

private:
    long startCount;
    std::size_t startBytes;
};

#define EXPECT_NO_ALLOCATION(statement)                                                                                \
 do                                                                                                                    \
 {                                                                                                                     \
  AllocationGuard allocationGuard_;                                                                                    \
  statement;                                                                                                           \
  EXPECT_EQ (allocationGuard_.allocations(), 0)                                                                        \
      << "allocated " << allocationGuard_.bytesAllocated() << " bytes in: " #statement;                                \
 } while (false)
