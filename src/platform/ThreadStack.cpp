#include "platform/ThreadStack.h"

#include <cstdint>
#include <limits>

#if defined(__linux__)
 #include <pthread.h>
#endif

namespace
{
constexpr std::uintptr_t unknown = 0;

/** The lowest address of the calling thread's usable stack (the stack grows down to it), or
    unknown. Zero-initialised, so reading it costs no guard of its own. */
thread_local std::uintptr_t stackFloor = unknown;
thread_local bool extentRead = false;

std::uintptr_t readFloor() noexcept
{
#if defined(__linux__)
    pthread_attr_t attributes;

    if (pthread_getattr_np (pthread_self(), &attributes) != 0)
        return unknown;

    void* lowest = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack (&attributes, &lowest, &size) == 0 && size > 0;
    pthread_attr_destroy (&attributes);
    return known ? reinterpret_cast<std::uintptr_t> (lowest) : unknown;
#else
    return unknown;
#endif
}
} // namespace

void ThreadStack::readExtent() noexcept
{
    if (extentRead)
        return;

    stackFloor = readFloor();
    extentRead = true;
}

[[gnu::noinline]] std::size_t ThreadStack::bytesLeft() noexcept
{
    readExtent();

    // The frame's own address: a local's could lie on a sanitizer's separate stack.
    const auto here = reinterpret_cast<std::uintptr_t> (__builtin_frame_address (0));

    if (stackFloor == unknown)
        return std::numeric_limits<std::size_t>::max();

    return here > stackFloor ? here - stackFloor : 0;
}
