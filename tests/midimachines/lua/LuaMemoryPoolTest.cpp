// The interpreter's allocator: blocks Lua frees are served again without the system allocator,
// requests that may not ready memory (the render thread's) take what was readied before, contents
// survive every kind of resize, requests beyond the limit fail (and shrinking never does).

#include "midimachines/lua/LuaMemoryPool.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
void* allocate (LuaMemoryPool& pool, std::size_t size)
{
    return LuaMemoryPool::allocate (&pool, nullptr, 5 /* a table: Lua passes the kind */, size);
}

void release (LuaMemoryPool& pool, void* block, std::size_t size)
{
    LuaMemoryPool::allocate (&pool, block, size, 0);
}

void* resize (LuaMemoryPool& pool, void* block, std::size_t oldSize, std::size_t newSize)
{
    return LuaMemoryPool::allocate (&pool, block, oldSize, newSize);
}
} // namespace

TEST (LuaMemoryPool, FreedBlocksAreServedAgainWithoutTheSystemAllocator)
{
    LuaMemoryPool pool;
    const std::size_t sizes[] = { 1, 16, 17, 100, 256, 257, 320, 321, 1000, 4096, 20000, 32768 };

    std::vector<void*> blocks;
    for (auto size : sizes)
        blocks.push_back (allocate (pool, size));
    for (size_t i = 0; i < blocks.size(); ++i)
        release (pool, blocks[i], sizes[i]);

    EXPECT_EQ (pool.bytesInUse(), 0u);

    AllocationGuard guard;
    for (int round = 0; round < 100; ++round)
    {
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = allocate (pool, sizes[i]);
        for (size_t i = 0; i < blocks.size(); ++i)
            release (pool, blocks[i], sizes[i]);
    }
    EXPECT_EQ (guard.allocations(), 0);
}

TEST (LuaMemoryPool, WithoutLeaveToReadyMemoryRequestsTakeWhatWasReadiedBefore)
{
    // The render thread's callbacks: blocks of every size, arenas and large ones, come from the
    // memory readied between blocks, with no call of the system's; what was not readied is
    // refused until it is.
    LuaMemoryPool pool;
    pool.setMayReady (false);
    ASSERT_TRUE (pool.readyAhead (1u << 20));
    const auto ready = pool.readyBytes();
    EXPECT_GE (pool.readyBytesAhead(), 1u << 20);

    std::vector<std::pair<void*, std::size_t>> blocks;
    blocks.reserve (400);
    {
        AllocationGuard guard;
        for (std::size_t size : { 100u, 1000u, 40000u, 300000u, 24u, 200000u })
            blocks.emplace_back (allocate (pool, size), size);
        for (int i = 0; i < 300; ++i)
            blocks.emplace_back (allocate (pool, 1024), 1024); // more than one arena
        blocks.front().first = resize (pool, blocks.front().first, 100, 70000);
        blocks.front().second = 70000;

        EXPECT_EQ (guard.allocations() + guard.frees(), 0);
    }

    for (const auto& block : blocks)
        ASSERT_NE (block.first, nullptr) << block.second;
    EXPECT_EQ (pool.readyBytes(), ready) << "no page was readied by a request";

    EXPECT_EQ (allocate (pool, 2u << 20), nullptr) << "beyond what was readied";
    pool.setMayReady (true);
    void* large = allocate (pool, 2u << 20);
    EXPECT_NE (large, nullptr);
    release (pool, large, 2u << 20);

    for (const auto& block : blocks)
        release (pool, block.first, block.second);
    EXPECT_EQ (pool.bytesInUse(), 0u);
}

TEST (LuaMemoryPool, ReadyMemoryFarBeyondWhatIsInUseGoesBack)
{
    LuaMemoryPool pool;
    void* large = allocate (pool, 20u << 20);
    ASSERT_NE (large, nullptr);
    std::memset (large, 1, 20u << 20);
    release (pool, large, 20u << 20);

    EXPECT_GE (pool.readyBytes(), 20u << 20);
    ASSERT_TRUE (pool.readyAhead (1u << 20));
    EXPECT_LE (pool.readyBytes(), 3u << 20);
    EXPECT_GE (pool.readyBytesAhead(), 1u << 20);

    // What went back is readied again when asked for.
    pool.setMayReady (true);
    large = allocate (pool, 20u << 20);
    ASSERT_NE (large, nullptr);
    std::memset (large, 2, 20u << 20);
    release (pool, large, 20u << 20);
}

TEST (LuaMemoryPool, TheLargestBlockInUseIsKnown)
{
    LuaMemoryPool pool;
    EXPECT_EQ (pool.largestBlockBytes(), LuaMemoryPool::maxPooledBytes);

    void* medium = allocate (pool, 100000);
    void* large = allocate (pool, 5000000);
    EXPECT_GE (pool.largestBlockBytes(), 5000000u);
    EXPECT_LE (pool.largestBlockBytes(), 10000000u);

    large = resize (pool, large, 5000000, 50000);
    EXPECT_GE (pool.largestBlockBytes(), 100000u);
    EXPECT_LE (pool.largestBlockBytes(), 200000u);

    release (pool, medium, 100000);
    release (pool, large, 50000);
    EXPECT_EQ (pool.largestBlockBytes(), LuaMemoryPool::maxPooledBytes);
}

TEST (LuaMemoryPool, ResizingKeepsTheContentsAcrossClassesAndLargeBlocks)
{
    LuaMemoryPool pool;
    const std::size_t steps[] = { 10, 40, 300, 5000, 40000, 100000, 50000, 20000, 600, 24, 8 };

    std::size_t size = 4;
    auto* block = static_cast<unsigned char*> (allocate (pool, size));
    std::memcpy (block, "Lua!", 4);

    for (auto next : steps)
    {
        SCOPED_TRACE (next);
        block = static_cast<unsigned char*> (resize (pool, block, size, next));
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (std::memcmp (block, "Lua!", 4), 0);
        std::memset (block + 4, 0xab, next - 4);
        size = next;
    }

    release (pool, block, size);
    EXPECT_EQ (pool.bytesInUse(), 0u);
}

TEST (LuaMemoryPool, RequestsBeyondTheLimitFailButShrinkingNeverDoes)
{
    LuaMemoryPool pool (LuaMemoryPool::arenaBytes * 4);

    EXPECT_EQ (allocate (pool, LuaMemoryPool::arenaBytes * 8), nullptr);
    EXPECT_EQ (allocate (pool, (std::size_t) -1), nullptr);
    EXPECT_GE (pool.failedRequests(), 2);

    // Fill the pool with small blocks until it refuses.
    std::vector<void*> blocks;
    while (void* block = allocate (pool, 64))
        blocks.push_back (block);
    EXPECT_LE (pool.footprintBytes(), pool.limitBytes());

    // A full pool still shrinks (a block stays where it is when no smaller one can be had).
    auto* last = static_cast<char*> (blocks.back());
    std::memcpy (last, "kept", 4);
    auto* shrunk = static_cast<char*> (resize (pool, last, 64, 16));
    ASSERT_NE (shrunk, nullptr);
    EXPECT_EQ (std::memcmp (shrunk, "kept", 4), 0);
    EXPECT_LE (pool.footprintBytes(), pool.limitBytes());
    blocks.pop_back();
    release (pool, shrunk, 16);

    for (void* block : blocks)
        release (pool, block, 64);
    EXPECT_EQ (pool.bytesInUse(), 0u);
}
