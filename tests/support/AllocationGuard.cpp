#include "support/AllocationGuard.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>

// Allocations are counted per thread. In a sanitized program (PELVANORE_ALLOCATION_HOOKS) the
// sanitizer's runtime serves every allocation and calls a hook for each, whether it is linked into
// the program (clang) or loaded as a library (gcc). In any other program the replacements below
// forward to the next definition in the link order, the C library's.

namespace
{
thread_local long threadAllocationCount = 0;
thread_local std::size_t threadAllocatedBytes = 0;
thread_local long threadFreeCount = 0;

inline void count (std::size_t size)
{
    ++threadAllocationCount;
    threadAllocatedBytes += size;
}

inline void countFree()
{
    ++threadFreeCount;
}
} // namespace

#if PELVANORE_ALLOCATION_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void countAllocation (const volatile void*, std::size_t size)
{
    count (size);
}

void countRelease (const volatile void* p)
{
    if (p != nullptr)
        countFree();
}

const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, countRelease);
} // namespace

#else

namespace
{

using MallocFn = void* (*) (std::size_t);
using CallocFn = void* (*) (std::size_t, std::size_t);
using ReallocFn = void* (*) (void*, std::size_t);
using FreeFn = void (*) (void*);
using AlignedAllocFn = void* (*) (std::size_t, std::size_t);
using PosixMemalignFn = int (*) (void**, std::size_t, std::size_t);

MallocFn nextMalloc = nullptr;
CallocFn nextCalloc = nullptr;
ReallocFn nextRealloc = nullptr;
FreeFn nextFree = nullptr;
AlignedAllocFn nextAlignedAlloc = nullptr;
AlignedAllocFn nextMemalign = nullptr;
PosixMemalignFn nextPosixMemalign = nullptr;

// dlsym itself may allocate while the forwarders are being looked up; those few requests are
// served from this arena and never freed.
alignas (64) char bootstrapArena[16384];
std::size_t bootstrapUsed = 0;
bool resolving = false;

bool isBootstrapPointer (void* p)
{
    auto* c = static_cast<char*> (p);
    return c >= bootstrapArena && c < bootstrapArena + sizeof (bootstrapArena);
}

void* bootstrapAllocate (std::size_t size)
{
    const std::size_t aligned = (size + 63) & ~std::size_t (63);
    if (bootstrapUsed + aligned > sizeof (bootstrapArena))
        std::abort();
    void* p = bootstrapArena + bootstrapUsed;
    bootstrapUsed += aligned;
    std::memset (p, 0, size);
    return p;
}

void resolve()
{
    if (nextMalloc != nullptr || resolving)
        return;
    resolving = true;
    nextCalloc = reinterpret_cast<CallocFn> (dlsym (RTLD_NEXT, "calloc"));
    nextRealloc = reinterpret_cast<ReallocFn> (dlsym (RTLD_NEXT, "realloc"));
    nextFree = reinterpret_cast<FreeFn> (dlsym (RTLD_NEXT, "free"));
    nextAlignedAlloc = reinterpret_cast<AlignedAllocFn> (dlsym (RTLD_NEXT, "aligned_alloc"));
    nextMemalign = reinterpret_cast<AlignedAllocFn> (dlsym (RTLD_NEXT, "memalign"));
    nextPosixMemalign = reinterpret_cast<PosixMemalignFn> (dlsym (RTLD_NEXT, "posix_memalign"));
    nextMalloc = reinterpret_cast<MallocFn> (dlsym (RTLD_NEXT, "malloc"));
    resolving = false;
}

} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        resolve();
        if (nextMalloc == nullptr)
            return bootstrapAllocate (size);
        count (size);
        return nextMalloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        resolve();
        if (nextCalloc == nullptr)
            return bootstrapAllocate (n * size);
        count (n * size);
        return nextCalloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        resolve();
        if (isBootstrapPointer (p))
        {
            void* fresh = malloc (size);
            std::memcpy (fresh, p, size);
            return fresh;
        }
        count (size);
        if (p != nullptr)
            countFree(); // a moved block frees the old one; one that grows in place may not
        return nextRealloc (p, size);
    }

    void free (void* p)
    {
        if (p == nullptr || isBootstrapPointer (p))
            return;
        resolve();
        countFree();
        nextFree (p);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        resolve();
        count (size);
        return nextAlignedAlloc (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        resolve();
        count (size);
        return nextMemalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        resolve();
        count (size);
        return nextPosixMemalign (out, alignment, size);
    }
}

// The global operator new goes through the counted malloc.
void* operator new (std::size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    void* p = nullptr;
    if (posix_memalign (&p, std::max (sizeof (void*), static_cast<std::size_t> (alignment)), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

void operator delete (void* p) noexcept
{
    free (p);
}
void operator delete[] (void* p) noexcept
{
    free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    free (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    free (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    free (p);
}

#endif

AllocationGuard::AllocationGuard()
    : startCount (threadAllocationCount),
      startBytes (threadAllocatedBytes),
      startFrees (threadFreeCount)
{
}

AllocationGuard::~AllocationGuard() = default;

long AllocationGuard::allocations() const
{
    return threadAllocationCount - startCount;
}

std::size_t AllocationGuard::bytesAllocated() const
{
    return threadAllocatedBytes - startBytes;
}

long AllocationGuard::frees() const
{
    return threadFreeCount - startFrees;
}
