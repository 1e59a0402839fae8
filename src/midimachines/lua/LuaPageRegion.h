#pragma once

// The address space one script's interpreter takes its memory from: a range of pages reserved once
// (the system commits none of it yet), handed out in runs of whole pages, lowest addresses first,
// to the size classes' arenas and to the blocks larger than a class (LuaMemoryPool). A page is
// ready once it is mapped and written: using it then makes no system call and no page fault. A
// thread that may wait (never the render thread) readies pages ahead of the highest page in use,
// and a request that may not wait takes ready pages only, so that what an audio callback
// allocates comes from memory readied off the audio thread. Pages freed stay ready for the next
// request; ready pages far beyond the highest one in use go back to the system.
//
// Threads: not thread-safe. The interpreter that owns the region is only entered under its script
// lock, and the region is readied under the same lock (LuaAPI), so one thread at a time uses it.

#include <cstddef>
#include <cstdint>
#include <vector>

class LuaPageRegion
{
public:
    static constexpr std::size_t pageBytes = 4096;

    /** Reserves room for `bytes` (rounded up to whole pages). */
    explicit LuaPageRegion (std::size_t bytes);
    ~LuaPageRegion();

    /** False when the system would not reserve the range: every request then fails. */
    bool isReserved() const noexcept { return base != nullptr; }

    /** A run of `pages` free pages, the lowest that will do, or null. With mayReady the run may
        reach beyond the ready pages, which are then readied for it; without, it is made of ready
        pages only. */
    void* take (std::size_t pages, bool mayReady) noexcept;

    /** Lengthens the run at `run` of `pages` pages by `morePages` in place: false, changing
        nothing, when the pages after it are taken or (without mayReady) not ready. */
    bool extend (void* run, std::size_t pages, std::size_t morePages, bool mayReady) noexcept;

    /** Gives the first `pages` pages of a run back (they stay ready). */
    void give (void* run, std::size_t pages) noexcept;

    /** Readies pages so that `bytes` are ready beyond the highest page in use (as the range
        allows), and returns ready pages beyond twice that to the system. False when the system
        refused to map them. [never the render thread] */
    bool readyAhead (std::size_t bytes) noexcept;

    /** Bytes ready beyond the highest page in use: the most one request without mayReady can be
        sure to get in one run. */
    std::size_t readyBytesAhead() const noexcept { return (readyEnd - usedEnd) * pageBytes; }

    /** Pages ready in all (in use or not). */
    std::size_t readyPages() const noexcept { return readyEnd; }

    /** Pages handed out and not given back. */
    std::size_t takenPages() const noexcept { return taken; }

    std::size_t totalPages() const noexcept { return numPages; }

    LuaPageRegion (const LuaPageRegion&) = delete;
    LuaPageRegion& operator= (const LuaPageRegion&) = delete;

private:
    char* pageAddress (std::size_t page) const noexcept { return base + page * pageBytes; }
    std::size_t pageOf (const void* address) const noexcept;

    /** The first page from `from` (below `end`) whose bit is `taken`, or `end`. */
    std::size_t nextPage (std::size_t from, std::size_t end, bool isTaken) const noexcept;
    bool isTaken (std::size_t page) const noexcept;
    void mark (std::size_t first, std::size_t count, bool isTaken) noexcept;

    /** Takes the free pages from `first`, readying those beyond the ready ones; false when the
        system refused to ready them. */
    bool takeFree (std::size_t first, std::size_t count) noexcept;

    /** Maps and writes the pages up to `end`; false when the system refused. */
    bool readyTo (std::size_t end) noexcept;

    /** Pages up to the system's page size: the unit the system maps in. */
    std::size_t roundToSystemPages (std::size_t pages) const noexcept;

    char* base = nullptr;
    std::size_t numPages = 0;
    std::size_t reservedBytes = 0;
    std::size_t systemPagePages = 1; // pageBytes of ours in one of the system's
    std::vector<std::uint64_t> bits; // one a page: taken
    std::size_t taken = 0;
    std::size_t firstFree = 0; // no page below it is free
    std::size_t usedEnd = 0;   // one past the highest taken page
    std::size_t readyEnd = 0;  // pages below it are ready; pages from it on are free
};
