#include "midimachines/lua/LuaMemoryPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr std::size_t granule = 16;          // every class is a multiple of it (Lua needs 8-byte alignment)
constexpr int numFineClasses = 16;           // 16, 32, ... 256 bytes
constexpr std::size_t fineLimit = 256;       // the largest fine class
constexpr int classesPerDoubling = 4;        // above fineLimit: 320, 384, 448, 512, 640, ...
constexpr std::size_t arenaHeader = granule; // holds the link to the next arena

int highestBit (std::size_t value) noexcept
{
    int bit = 0;
    while (value >>= 1)
        ++bit;
    return bit;
}
} // namespace

LuaMemoryPool::LuaMemoryPool (std::size_t limitBytes)
    : limit (std::max (limitBytes, arenaBytes))
{
}

LuaMemoryPool::~LuaMemoryPool()
{
    while (arenas != nullptr)
    {
        void* next = *static_cast<void**> (arenas);
        std::free (arenas);
        arenas = next;
    }
}

//==============================================================================
int LuaMemoryPool::classOf (std::size_t size) noexcept
{
    if (size <= fineLimit)
        return (int) ((size + granule - 1) / granule) - 1;

    const std::size_t last = size - 1;
    const int bit = highestBit (last); // 8 .. 14
    const int within = (int) (last >> (bit - 2)) - classesPerDoubling;
    return numFineClasses + (bit - 8) * classesPerDoubling + within;
}

std::size_t LuaMemoryPool::classBytes (int sizeClass) noexcept
{
    if (sizeClass < numFineClasses)
        return (std::size_t) (sizeClass + 1) * granule;

    const int coarse = sizeClass - numFineClasses;
    const int bit = 8 + coarse / classesPerDoubling;
    const int within = coarse % classesPerDoubling;
    return (std::size_t) (classesPerDoubling + within + 1) << (bit - 2);
}

int LuaMemoryPool::floorClassOf (std::size_t size) noexcept
{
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

        if (oldClass == newClass)
            return block;

        void* moved = takeBlock (newClass);

        if (moved == nullptr)
            return growing ? nullptr : block;

        std::memcpy (moved, block, std::min (oldSize, newSize));
        giveBack (block, oldClass);
        return moved;
    }

    if (! oldPooled && ! newPooled)
    {
        if (growing && ! fitsWithinLimit (newSize - oldSize))
        {
            ++failures;
            return nullptr;
        }

        void* moved = std::realloc (block, newSize);

        if (moved == nullptr)
        {
            ++failures;
            return growing ? nullptr : block;
        }

        largeTotal = largeTotal + newSize - oldSize;
        inUse = inUse + newSize - oldSize;
        return moved;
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
        return block;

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
    if (! fitsWithinLimit (arenaBytes))
        return false;

    void* arena = std::malloc (arenaBytes);

    if (arena == nullptr)
        return false;

    // Whatever is left of the previous arena goes to the free lists of the classes it fits.
    while (carveLeft >= granule)
    {
        const int sizeClass = floorClassOf (carveLeft);
        auto* spare = reinterpret_cast<FreeBlock*> (carveFrom);
        spare->next = freeLists[(size_t) sizeClass];
        freeLists[(size_t) sizeClass] = spare;
        carveFrom += classBytes (sizeClass);
        carveLeft -= classBytes (sizeClass);
    }

    *static_cast<void**> (arena) = arenas;
    arenas = arena;
    carveFrom = static_cast<char*> (arena) + arenaHeader;
    carveLeft = arenaBytes - arenaHeader;
    arenaTotal += arenaBytes;
    return true;
}

void* LuaMemoryPool::takeBlock (int sizeClass) noexcept
{
    const std::size_t bytes = classBytes (sizeClass);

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
    freed->next = freeLists[(size_t) sizeClass];
    freeLists[(size_t) sizeClass] = freed;
    inUse -= std::min (inUse, classBytes (sizeClass));
}

void* LuaMemoryPool::allocateLarge (std::size_t size) noexcept
{
    if (! fitsWithinLimit (size))
    {
        ++failures;
        return nullptr;
    }

    void* block = std::malloc (size);

    if (block == nullptr)
    {
        ++failures;
        return nullptr;
    }

    largeTotal += size;
    inUse += size;
    return block;
}

void LuaMemoryPool::freeLarge (void* block, std::size_t size) noexcept
{
    std::free (block);
    largeTotal -= std::min (largeTotal, size);
    inUse -= std::min (inUse, size);
}
