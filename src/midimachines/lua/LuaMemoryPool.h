#pragma once

// The allocator of one Lua interpreter: blocks up to maxPooledBytes come from size classes carved
// out of arenas and go back to their class's free list when Lua frees them, so that once a script
// has run for a while its callbacks are served from memory the pool already holds. Arenas and the
// larger blocks (big strings and tables) are runs of pages of the pool's own address space
// (LuaPageRegion), never the system allocator's. The pool's footprint (arenas plus large blocks)
// is limited: a request beyond the limit fails, which Lua answers with a "not enough memory" error
// in the script, never with a crash.
//
// Pages are readied (mapped and committed) by a thread that may wait: by a request itself while
// mayReady is set, and ahead of use by readyAhead(). Without mayReady (the render thread's
// callbacks) a request takes ready pages only, so that growing a table or making a long string
// there makes no system call: what a block may allocate is what was readied for it between
// blocks.
//
// Threads: not thread-safe. The interpreter that owns the pool is only entered under its script
// lock, and the pool is readied under the same lock, so one thread at a time uses it. Its memory
// goes back to the system when the pool is destroyed (after lua_close).

#include "midimachines/lua/LuaPageRegion.h"

#include <array>
#include <cstddef>

class LuaMemoryPool
{
public:
    static constexpr std::size_t defaultLimitBytes = 64u << 20;
    static constexpr std::size_t arenaBytes = 128u << 10;
    static constexpr std::size_t maxPooledBytes = 32u << 10;

    explicit LuaMemoryPool (std::size_t limitBytes = defaultLimitBytes);
    ~LuaMemoryPool();

    /** The lua_Alloc function; ud is the pool. */
    static void* allocate (void* ud, void* block, std::size_t oldSize, std::size_t newSize) noexcept;

    /** Bytes taken from the system: arenas plus large blocks. */
    std::size_t footprintBytes() const noexcept { return arenaTotal + largeTotal; }

    /** Bytes Lua holds in pooled and large blocks, rounded up to their classes. */
    std::size_t bytesInUse() const noexcept { return inUse; }

    std::size_t limitBytes() const noexcept { return limit; }

    /** Whether a request may ready pages itself (true until set otherwise). Set false where
        requests must not wait: the render thread's callbacks. */
    void setMayReady (bool may) noexcept { mayReady = may; }
    bool mayReadyMemory() const noexcept { return mayReady; }

    /** Readies pages for `bytes` of requests beyond the memory in use (as the limit allows), and
        returns what lies ready far beyond that to the system. [never the render thread] */
    bool readyAhead (std::size_t bytes) noexcept;

    /** Bytes ready in all, in use or not. */
    std::size_t readyBytes() const noexcept { return region.readyPages() * LuaPageRegion::pageBytes; }

    /** Bytes ready for requests in one run beyond the memory in use. */
    std::size_t readyBytesAhead() const noexcept { return region.readyBytesAhead(); }

    /** At least the size of the largest block in use (a power of two above a large block's size),
        maxPooledBytes when no block is larger than a class: what one step of Lua's over one value
        (a comparison of two strings, a search of a table) may have to read. */
    std::size_t largestBlockBytes() const noexcept;

    /** Requests refused because of the limit or the system allocator. */
    long failedRequests() const noexcept { return failures; }

    LuaMemoryPool (const LuaMemoryPool&) = delete;
    LuaMemoryPool& operator= (const LuaMemoryPool&) = delete;

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    static constexpr int numClasses = 44;

    /** The class of a block of `size` bytes (1 .. maxPooledBytes). */
    static int classOf (std::size_t size) noexcept;
    static std::size_t classBytes (int sizeClass) noexcept;

    /** The largest class whose blocks fit into `size` bytes (at least 16). */
    static int floorClassOf (std::size_t size) noexcept;

    static std::size_t pagesOf (std::size_t bytes) noexcept;

    bool fitsWithinLimit (std::size_t extraBytes) const noexcept;
    bool addArena() noexcept;
    void countLarge (std::size_t size, int change) noexcept;
    void* takeBlock (int sizeClass) noexcept;
    void giveBack (void* block, int sizeClass) noexcept;
    void* allocateLarge (std::size_t size) noexcept;
    void freeLarge (void* block, std::size_t size) noexcept;
    void* resize (void* block, std::size_t oldSize, std::size_t newSize) noexcept;

    std::size_t limit;
    LuaPageRegion region; // twice the limit, so that the limit is reached before the region is cut up

    std::array<FreeBlock*, numClasses> freeLists {};
    char* carveFrom = nullptr; // the unused rest of the newest arena
    std::size_t carveLeft = 0;

    std::array<int, 64> largeBlocks {}; // large blocks in use by the highest bit of their size
    std::size_t arenaTotal = 0;
    std::size_t largeTotal = 0;
    std::size_t inUse = 0;
    long failures = 0;
    bool mayReady = true;
};
