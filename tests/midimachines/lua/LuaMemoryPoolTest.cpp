// The interpreter's allocator: blocks Lua frees are served again without the system allocator,
// contents survive every kind of resize, requests beyond the limit fail (and shrinking never
// does), and a whole interpreter runs on it within its limit.

#include "midimachines/lua/LuaMemoryPool.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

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

TEST (LuaMemoryPool, ANewArenaComesFromTheSpareAndTheSpareIsRefilledElsewhere)
{
    LuaMemoryPool pool;
    std::vector<void*> blocks;
    blocks.reserve (1000);
    const auto fillArena = [&] {
        // Enough 1 KiB blocks to need one more arena than the pool has.
        const auto arenasBefore = pool.footprintBytes() / LuaMemoryPool::arenaBytes;
        while (pool.footprintBytes() / LuaMemoryPool::arenaBytes == arenasBefore)
            blocks.push_back (allocate (pool, 1024));
    };

    {
        AllocationGuard guard;
        fillArena(); // the first arena is the spare the pool was made with
        EXPECT_EQ (guard.allocations(), 0);
    }

    pool.refillSpareArena();
    pool.refillSpareArena(); // a second refill keeps the one spare

    {
        AllocationGuard guard;
        fillArena();
        EXPECT_EQ (guard.allocations(), 0);
    }

    // Without a spare the pool still grows, from the system.
    {
        AllocationGuard guard;
        fillArena();
        EXPECT_EQ (guard.allocations(), 1);
    }

    for (auto* block : blocks)
        release (pool, block, 1024);
    EXPECT_EQ (pool.bytesInUse(), 0u);
}

TEST (LuaMemoryPool, TheSpareIsRefilledOnOneThreadWhileAnotherGrowsThePool)
{
    // The message thread's tick refills the spare while the render thread's script takes it.
    LuaMemoryPool pool;
    std::atomic<bool> done { false };
    std::thread tick ([&] {
        while (! done.load())
            pool.refillSpareArena();
    });

    std::vector<void*> blocks;
    blocks.reserve (20000);
    for (int i = 0; i < 20000; ++i)
        blocks.push_back (allocate (pool, 512));

    done = true;
    tick.join();

    for (auto* block : blocks)
        ASSERT_NE (block, nullptr);
    for (auto* block : blocks)
        release (pool, block, 512);
    EXPECT_EQ (pool.bytesInUse(), 0u);
    EXPECT_GE (pool.footprintBytes(), 20000u * 512u);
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
