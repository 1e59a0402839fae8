#pragma once

// The allocator of one Lua interpreter: blocks up to maxPooledBytes come from size classes carved
// out of large arenas and go back to their class's free list when Lua frees them, so that once a
// script has run for a while its callbacks are served from memory the pool already holds and the
// render thread never reaches the system allocator. Larger blocks (big strings and tables) go to
// the system allocator directly. The pool's footprint (arenas plus large blocks) is limited: a
// request beyond the limit fails, which Lua answers with a full collection and then a "not enough
// memory" error in the script, never with a crash.
//
// Threads: not thread-safe. The interpreter that owns the pool is only entered under its script
// lock, so one thread at a time allocates. Arenas are returned to the system when the pool is
// destroyed (after lua_close).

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

    bool fitsWithinLimit (std::size_t extraBytes) const noexcept;
    bool addArena() noexcept;
    void* takeBlock (int sizeClass) noexcept;
    void giveBack (void* block, int sizeClass) noexcept;
    void* allocateLarge (std::size_t size) noexcept;
    void freeLarge (void* block, std::size_t size) noexcept;
    void* resize (void* block, std::size_t oldSize, std::size_t newSize) noexcept;

    std::array<FreeBlock*, numClasses> freeLists {};
    void* arenas = nullptr;    // a list linked through each arena's first word
    char* carveFrom = nullptr; // the unused rest of the newest arena
    std::size_t carveLeft = 0;

    std::size_t limit;
    std::size_t arenaTotal = 0;
    std::size_t largeTotal = 0;
    std::size_t inUse = 0;
    long failures = 0;
};
