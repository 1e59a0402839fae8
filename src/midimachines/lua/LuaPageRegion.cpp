/*
 * Hands out runs of consecutive pages from one reserved range of address space, first fit, with a
 * bit per page that is set while the page is taken. Pages below readyEnd can be read and written;
 * those above it are closed until readyTo() opens them. With mayReady false, take() and extend()
 * stay below readyEnd and so make no system call. readyAhead() moves that boundary in step with
 * usedEnd, the end of the highest taken page. Nothing here takes a lock, so the caller must keep
 * overlapping calls apart.
 */
#include "midimachines/lua/LuaPageRegion.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace
{
constexpr std::size_t bitsPerWord = 64;
} // namespace

LuaPageRegion::LuaPageRegion (std::size_t bytes)
{
    const long systemPage = sysconf (_SC_PAGESIZE);
    // A failed sysconf gives -1, which the signed comparison leaves out.
    if (systemPage > (long) pageBytes)
        systemPagePages = (std::size_t) systemPage / pageBytes;

    numPages = roundToSystemPages ((bytes + pageBytes - 1) / pageBytes);
    reservedBytes = numPages * pageBytes;

    // Address space only: no page is committed until it is readied.
    void* range = mmap (nullptr, reservedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);

    if (range == MAP_FAILED)
    {
        // With no pages and no base, take() returns null and readyAhead() false.
        numPages = 0;
        reservedBytes = 0;
        return;
    }

    base = static_cast<char*> (range);
    bits.assign ((numPages + bitsPerWord - 1) / bitsPerWord, 0);
}

LuaPageRegion::~LuaPageRegion()
{
    if (base != nullptr)
        munmap (base, reservedBytes);
}

std::size_t LuaPageRegion::roundToSystemPages (std::size_t pages) const noexcept
{
    // Protection changes work on whole system pages: with systemPagePages at 4, 5 pages become 8.
    return (pages + systemPagePages - 1) / systemPagePages * systemPagePages;
}

std::size_t LuaPageRegion::pageOf (const void* address) const noexcept
{
    return (std::size_t) (static_cast<const char*> (address) - base) / pageBytes;
}

//==============================================================================
bool LuaPageRegion::isTaken (std::size_t page) const noexcept
{
    return (bits[page / bitsPerWord] >> (page % bitsPerWord) & 1u) != 0;
}

// Looks at a word at a time for the first page in the wanted state, and returns end when there is
// none.
std::size_t LuaPageRegion::nextPage (std::size_t from, std::size_t end, bool isTakenPage) const noexcept
{
    while (from < end)
    {
        const std::size_t word = from / bitsPerWord;
        std::uint64_t candidates = isTakenPage ? bits[word] : ~bits[word];
        // Drops the pages below from: for page 70, the low 6 bits of word 1.
        candidates &= ~std::uint64_t (0) << (from % bitsPerWord);

        // The hit may lie past end in the same word, hence the min.
        if (candidates != 0)
            return std::min (end, word * bitsPerWord + (std::size_t) __builtin_ctzll (candidates));

        from = (word + 1) * bitsPerWord;
    }

    return end;
}

void LuaPageRegion::mark (std::size_t first, std::size_t count, bool isTakenPage) noexcept
{
    for (std::size_t page = first; page < first + count;)
    {
        const std::size_t word = page / bitsPerWord;
        const std::size_t offset = page % bitsPerWord;
        const std::size_t here = std::min (bitsPerWord - offset, first + count - page);
        // Shifting by 64 is undefined, so a whole word gets its own mask. Pages 60 to 69 take two
        // rounds: 4 bits at offset 60, then 6 at offset 0.
        const std::uint64_t mask = (here == bitsPerWord ? ~std::uint64_t (0) : ((std::uint64_t (1) << here) - 1))
                                   << offset;

        if (isTakenPage)
            bits[word] |= mask;
        else
            bits[word] &= ~mask;

        page += here;
    }
}

//==============================================================================
void* LuaPageRegion::take (std::size_t pages, bool mayReady) noexcept
{
    if (base == nullptr || pages == 0)
        return nullptr;

    const std::size_t end = mayReady ? numPages : readyEnd;

    for (std::size_t start = nextPage (firstFree, end, false); start + pages <= end;)
    {
        const std::size_t runEnd = nextPage (start, start + pages, true);

        if (runEnd == start + pages)
            return takeFree (start, pages) ? pageAddress (start) : nullptr;

        // No run that starts before the taken page runEnd can fit, so the search resumes past it.
        // For 4 pages with only page 3 taken, start goes from 0 to 4.
        start = nextPage (runEnd, end, false);
    }

    return nullptr;
}

// Grows a run in place or changes nothing; it never moves it.
bool LuaPageRegion::extend (void* run, std::size_t pages, std::size_t morePages, bool mayReady) noexcept
{
    const std::size_t from = pageOf (run) + pages;
    const std::size_t end = from + morePages;

    if (end > (mayReady ? numPages : readyEnd) || nextPage (from, end, true) != end)
        return false;

    return takeFree (from, morePages);
}

bool LuaPageRegion::takeFree (std::size_t first, std::size_t count) noexcept
{
    const std::size_t end = first + count;

    // Readying comes before marking, so a failure leaves the bits and counters as they were.
    if (end > readyEnd && ! readyTo (end))
        return false;

    mark (first, count, true);
    taken += count;
    usedEnd = std::max (usedEnd, end);

    // No free page lies below firstFree. A run taken further up leaves it valid.
    if (first == firstFree)
        firstFree = nextPage (end, numPages, false);

    return true;
}

// The pages stay ready, with their old contents. Pass the run's full length, extensions included.
void LuaPageRegion::give (void* run, std::size_t pages) noexcept
{
    if (run == nullptr || pages == 0)
        return;

    const std::size_t first = pageOf (run);
    mark (first, pages, false);
    taken -= std::min (taken, pages);
    firstFree = std::min (firstFree, first);

    if (first + pages >= usedEnd)
    {
        // The highest taken page is now further down.
        std::size_t end = first;
        while (end > 0 && ! isTaken (end - 1))
        {
            const std::size_t word = (end - 1) / bitsPerWord;

            // Skips an empty word in one step: from end 128 with word 1 clear, straight to 64.
            if ((end - 1) % bitsPerWord == bitsPerWord - 1 && bits[word] == 0)
                end = word * bitsPerWord;
            else
                --end;
        }

        usedEnd = end;
    }
}

//==============================================================================
bool LuaPageRegion::readyTo (std::size_t end) noexcept
{
    // numPages is itself a whole number of system pages, so readyEnd stays on a system page
    // boundary, as mprotect requires.
    end = std::min (numPages, roundToSystemPages (end));

    if (end <= readyEnd)
        return true;

    char* from = pageAddress (readyEnd);
    const std::size_t bytes = (end - readyEnd) * pageBytes;

    if (mprotect (from, bytes, PROT_READ | PROT_WRITE) != 0)
        return false;

    // Each page written once, so that the system has committed it before a request uses it. (The
    // system's own prefaulting, MADV_POPULATE_WRITE, was measured to leave each page's first write
    // slow: a callback's first milliseconds went to it.) No page from readyEnd on is in use, so
    // nothing is overwritten.
    for (std::size_t offset = 0; offset < bytes; offset += pageBytes)
        *static_cast<volatile char*> (from + offset) = 0;

    readyEnd = end;
    return true;
}

bool LuaPageRegion::readyAhead (std::size_t bytes) noexcept
{
    if (base == nullptr)
        return false;

    const std::size_t ahead = (bytes + pageBytes - 1) / pageBytes;
    const std::size_t target = std::min (numPages, roundToSystemPages (usedEnd + ahead));

    if (! readyTo (target))
        return false;

    // More than twice the distance ready beyond the highest page in use: the rest goes back.
    const std::size_t keep = std::min (numPages, roundToSystemPages (usedEnd + 2 * ahead));

    // Between one and two distances nothing is done, which avoids repeated opening and closing.
    // With system pages of one page, usedEnd 30 and a distance of 10, pages are readied to 40 and
    // released past 50. As keep is never below usedEnd, no taken page is released.
    if (readyEnd > keep)
    {
        char* from = pageAddress (keep);
        const std::size_t released = (readyEnd - keep) * pageBytes;
        madvise (from, released, MADV_DONTNEED);
        mprotect (from, released, PROT_NONE);
        readyEnd = keep;
    }

    return true;
}
