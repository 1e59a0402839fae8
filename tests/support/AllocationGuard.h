#pragma once

// Counts heap allocations and frees made by the calling thread while a guard is alive. The test binary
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
// allocated. EXPECT_NO_HEAP_TRAFFIC (statement) is the strict form the render paths are proved
// with: it fails on a free as well (a render thread that drops the last reference of a sound frees
// it, which no allocation count shows). Only the calling thread is counted.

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

    /** Blocks freed on this thread since the guard was created (a realloc that moves its block
        counts as an allocation and a free). */
    long frees() const;

private:
    long startCount;
    std::size_t startBytes;
    long startFrees;
};

#define EXPECT_NO_ALLOCATION(statement)                                                                                \
 do                                                                                                                    \
 {                                                                                                                     \
  AllocationGuard allocationGuard_;                                                                                    \
  statement;                                                                                                           \
  EXPECT_EQ (allocationGuard_.allocations(), 0)                                                                        \
      << "allocated " << allocationGuard_.bytesAllocated() << " bytes in: " #statement;                                \
 } while (false)

#define EXPECT_NO_HEAP_TRAFFIC(statement)                                                                              \
 do                                                                                                                    \
 {                                                                                                                     \
  AllocationGuard heapTrafficGuard_;                                                                                   \
  statement;                                                                                                           \
  EXPECT_EQ (heapTrafficGuard_.allocations(), 0)                                                                       \
      << "allocated " << heapTrafficGuard_.bytesAllocated() << " bytes in: " #statement;                               \
  EXPECT_EQ (heapTrafficGuard_.frees(), 0) << "freed " << heapTrafficGuard_.frees() << " blocks in: " #statement;      \
 } while (false)
