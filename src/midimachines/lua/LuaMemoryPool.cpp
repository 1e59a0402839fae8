/*
 * Serves Lua's memory requests by size: allocate() sends each to the size classes or to runs of
 * pages, and resize() moves a block across when it passes maxPooledBytes. A pooled block comes
 * from its class's free list, else from the rest of the newest arena, else from a new arena if the
 * limit allows. Blocks carry no header: the size Lua passes back decides which list or page run a
 * block returns to, so taking and freeing must round alike. The counters have to follow each
 * change, because the limit check and the reported figures rest on them.
 */
#include "midimachines/lua/LuaMemoryPool.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr std::size_t granule = 16;    // every class is a multiple of it (Lua needs 8-byte alignment)
constexpr int numFineClasses = 16;     // 16, 32, ... 256 bytes
constexpr std::size_t fineLimit = 256; // the largest fine class
constexpr int classesPerDoubling = 4;  // above fineLimit: 320, 384, 448, 512, 640, ...

int highestBit (std::size_t value) noexcept
{
    int bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}
} // namespace

// The limit is raised to at least one arena, since below that addArena() could never succeed and
// no pooled request could be served. The region's size is computed from limit, so limit must stay
// declared before region.
LuaMemoryPool::LuaMemoryPool (std::size_t limitBytes)
    : limit (std::max (limitBytes, arenaBytes)),
      region (2 * limit + arenaBytes)
{
}

LuaMemoryPool::~LuaMemoryPool() = default;

bool LuaMemoryPool::readyAhead (std::size_t bytes) noexcept
{
    const std::size_t footprint = footprintBytes();
    // Both values are unsigned, so the comparison keeps a footprint at or above the limit from
    // wrapping into a huge room.
    const std::size_t room = footprint < limit ? limit - footprint : 0;
    return region.readyAhead (std::min (bytes, room));
}

std::size_t LuaMemoryPool::largestBlockBytes() const noexcept
{
    // Searches from the top bit down. A block of 40000 bytes is counted under bit 15, so the
    // answer is 65536, a bound above the block and not its exact size.
    for (int bit = (int) largeBlocks.size() - 1; bit >= 0; --bit)
        if (largeBlocks[(size_t) bit] > 0)
            return std::size_t (1) << std::min (bit + 1, 62);

    return maxPooledBytes;
}

void LuaMemoryPool::countLarge (std::size_t size, int change) noexcept
{
    largeBlocks[(size_t) highestBit (size)] += change;
}

std::size_t LuaMemoryPool::pagesOf (std::size_t bytes) noexcept
{
    return (bytes + LuaPageRegion::pageBytes - 1) / LuaPageRegion::pageBytes;
}

//==============================================================================
int LuaMemoryPool::classOf (std::size_t size) noexcept
{
    if (size <= fineLimit)
        return (int) ((size + granule - 1) / granule) - 1;

    // Taking one off keeps an exact class size in its own class: 320 gives 319, bit 8, 319 >> 6 =
    // 4, so class 16 (320 bytes), while 321 gives 320 >> 6 = 5, so class 17 (384 bytes).
    const std::size_t last = size - 1;
    const int bit = highestBit (last); // 8 .. 14
    const int within = (int) (last >> (bit - 2)) - classesPerDoubling;
    return numFineClasses + (bit - 8) * classesPerDoubling + within;
}

std::size_t LuaMemoryPool::classBytes (int sizeClass) noexcept
{
    if (sizeClass < numFineClasses)
        return (std::size_t) (sizeClass + 1) * granule;

    // The inverse of classOf(): class 20 has coarse 4, bit 9 and within 0, which gives 5 << 7 =
    // 640 bytes.
    const int coarse = sizeClass - numFineClasses;
    const int bit = 8 + coarse / classesPerDoubling;
    const int within = coarse % classesPerDoubling;
    return (std::size_t) (classesPerDoubling + within + 1) << (bit - 2);
}

int LuaMemoryPool::floorClassOf (std::size_t size) noexcept
{
    // classOf() rounds up, so a class too big for the space is lowered by one: 1000 bytes give the
    // 1024 class, then the 896 class.
    int sizeClass = classOf (size);
    if (classBytes (sizeClass) > size)
        --sizeClass;
    return sizeClass;
}

//==============================================================================
void* LuaMemoryPool::allocate (void* ud, void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    auto& pool = *static_cast<LuaMemoryPool*> (ud);

    if (newSize == 0)
    {
        if (block != nullptr)
        {
            if (oldSize <= maxPooledBytes)
                pool.giveBack (block, classOf (oldSize));
            else
                pool.freeLarge (block, oldSize);
        }
        return nullptr;
    }

    // Without a block Lua passes the kind of object in oldSize, not a size.
    if (block == nullptr)
        return newSize <= maxPooledBytes ? pool.takeBlock (classOf (newSize)) : pool.allocateLarge (newSize);

    return pool.resize (block, oldSize, newSize);
}

void* LuaMemoryPool::resize (void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    // Lua expects a shrinking request never to fail. Where a smaller block cannot be had within
    // the limit, the block stays where it is: it is larger than Lua will say when it frees it,
    // which is safe (it then serves the smaller class).
    const bool oldPooled = oldSize <= maxPooledBytes;
    const bool newPooled = newSize <= maxPooledBytes;
    const bool growing = newSize > oldSize;

    if (oldPooled && newPooled)
    {
        const int oldClass = classOf (oldSize);
        const int newClass = classOf (newSize);

        // The block already has room and inUse counts whole class sizes, so nothing changes: 20
        // and 30 bytes both live in a 32-byte block.
        if (oldClass == newClass)
            return block;

        void* moved = takeBlock (newClass);

        if (moved == nullptr)
        {
            if (growing)
                return nullptr;

            // Kept where it is: freed later as a block of the smaller class, which it then serves.
            inUse -= std::min (inUse, classBytes (oldClass) - classBytes (newClass));
            return block;
        }

        std::memcpy (moved, block, std::min (oldSize, newSize));
        // Must follow the copy: giveBack() writes the free list link over the block's first bytes.
        giveBack (block, oldClass);
        return moved;
    }

    if (! oldPooled && ! newPooled)
    {
        // Tested before rounding to pages, where a size near the top of the range could wrap to a
        // small count.
        if (newSize > limit)
        {
            ++failures;
            return nullptr;
        }

        const std::size_t oldPages = pagesOf (oldSize);
        const std::size_t newPages = pagesOf (newSize);

        if (newPages < oldPages)
            region.give (static_cast<char*> (block) + newPages * LuaPageRegion::pageBytes, oldPages - newPages);
        else if (newPages > oldPages)
        {
            const std::size_t extra = (newPages - oldPages) * LuaPageRegion::pageBytes;

            // Only the added pages are tested, as the old ones are in the footprint already. If
            // the run cannot be extended, allocateLarge() needs room for the whole new run while
            // the old one still counts, so the move can be refused where growing in place would
            // have fitted.
            if (! fitsWithinLimit (extra))
            {
                ++failures;
                return nullptr;
            }

            if (! region.extend (block, oldPages, newPages - oldPages, mayReady))
            {
                void* moved = allocateLarge (newSize);

                if (moved == nullptr)
                    return nullptr;

                std::memcpy (moved, block, oldSize);
                freeLarge (block, oldSize);
                return moved;
            }
        }

        // The footprint moves by whole pages but inUse by exact bytes, so a resize within the same
        // pages still changes inUse and may change the size bit the block is counted under.
        largeTotal = largeTotal + newPages * LuaPageRegion::pageBytes - oldPages * LuaPageRegion::pageBytes;
        inUse = inUse + newSize - oldSize;
        countLarge (oldSize, -1);
        countLarge (newSize, 1);
        return block;
    }

    if (oldPooled) // growing out of the classes
    {
        void* moved = allocateLarge (newSize);

        if (moved == nullptr)
            return nullptr;

        std::memcpy (moved, block, oldSize);
        giveBack (block, classOf (oldSize));
        return moved;
    }

    // Shrinking into the classes.
    void* moved = takeBlock (classOf (newSize));

    if (moved == nullptr)
    {
        // Kept where it is, as a block of the class (its further pages stay taken).
        inUse -= std::min (inUse, oldSize - classBytes (classOf (newSize)));
        // Only the count of large blocks drops it. largeTotal keeps its pages, because the block
        // will be freed to a class list and not to the region.
        countLarge (oldSize, -1);
        return block;
    }

    std::memcpy (moved, block, newSize);
    freeLarge (block, oldSize);
    return moved;
}

//==============================================================================
bool LuaMemoryPool::fitsWithinLimit (std::size_t extraBytes) const noexcept
{
    const std::size_t footprint = footprintBytes();
    return footprint <= limit && extraBytes <= limit - footprint;
}

bool LuaMemoryPool::addArena() noexcept
{
    // Both ways to fail come before the old arena's rest is touched, so after a failure smaller
    // requests can still be carved from it.
    if (! fitsWithinLimit (arenaBytes))
        return false;

    void* arena = region.take (pagesOf (arenaBytes), mayReady);

    if (arena == nullptr)
        return false;

    // Whatever is left of the previous arena goes to the free lists of the classes it fits.
    while (carveLeft >= granule)
    {
        // A rest of 1008 bytes becomes one block of 896 and one of 112. Arenas and classes are
        // multiples of 16, so no bytes are left over.
        const int sizeClass = floorClassOf (carveLeft);
        auto* spare = reinterpret_cast<FreeBlock*> (carveFrom);
        spare->next = freeLists[(size_t) sizeClass];
        freeLists[(size_t) sizeClass] = spare;
        carveFrom += classBytes (sizeClass);
        carveLeft -= classBytes (sizeClass);
    }

    carveFrom = static_cast<char*> (arena);
    carveLeft = arenaBytes;
    arenaTotal += arenaBytes;
    return true;
}

void* LuaMemoryPool::takeBlock (int sizeClass) noexcept
{
    const std::size_t bytes = classBytes (sizeClass);

    // Reusing a freed block leaves the footprint alone, so this works even with the limit reached.
    if (auto* head = freeLists[(size_t) sizeClass])
    {
        freeLists[(size_t) sizeClass] = head->next;
        inUse += bytes;
        return head;
    }

    if (carveLeft < bytes && ! addArena())
    {
        ++failures;
        return nullptr;
    }

    void* block = carveFrom;
    carveFrom += bytes;
    carveLeft -= bytes;
    inUse += bytes;
    return block;
}

void LuaMemoryPool::giveBack (void* block, int sizeClass) noexcept
{
    auto* freed = static_cast<FreeBlock*> (block);
    // The link lives inside the freed block itself, which the smallest class of 16 bytes has room
    // for.
    freed->next = freeLists[(size_t) sizeClass];
    freeLists[(size_t) sizeClass] = freed;
    inUse -= std::min (inUse, classBytes (sizeClass));
}

void* LuaMemoryPool::allocateLarge (std::size_t size) noexcept
{
    const std::size_t pages = pagesOf (size);

    if (size > limit || ! fitsWithinLimit (pages * LuaPageRegion::pageBytes))
    {
        ++failures;
        return nullptr;
    }

    void* block = region.take (pages, mayReady);

    if (block == nullptr)
    {
        ++failures;
        return nullptr;
    }

    largeTotal += pages * LuaPageRegion::pageBytes;
    inUse += size;
    countLarge (size, 1);
    return block;
}

void LuaMemoryPool::freeLarge (void* block, std::size_t size) noexcept
{
    const std::size_t pages = pagesOf (size);
    // The size must be the one the block is counted under now, since it decides the pages returned
    // and the counter lowered.
    region.give (block, pages);
    largeTotal -= std::min (largeTotal, pages * LuaPageRegion::pageBytes);
    inUse -= std::min (inUse, size);
    countLarge (size, -1);
}
