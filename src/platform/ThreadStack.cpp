/*
 * Gives the two ends of a stack measurement: here() minus readFloor() is roughly the room left,
 * meaningful only when the floor is not unknownFloor.
 */
#include "platform/ThreadStack.h"

#if defined(__linux__)
 #include <pthread.h>
#endif

// Inlined, it would answer the caller's own frame instead of one below it.
[[gnu::noinline]] std::uintptr_t ThreadStack::here() noexcept
{
    // The frame's own address: a local's could lie on a sanitizer's separate stack.
    return reinterpret_cast<std::uintptr_t> (__builtin_frame_address (0));
}

std::uintptr_t ThreadStack::readFloor() noexcept
{
#if defined(__linux__)
    pthread_attr_t attributes;

    if (pthread_getattr_np (pthread_self(), &attributes) != 0)
        return unknownFloor;

    void* lowest = nullptr;
    std::size_t size = 0;
    const bool known = pthread_attr_getstack (&attributes, &lowest, &size) == 0 && size > 0;
    // The attributes may own heap memory, so they are destroyed whether or not the stack was read.
    pthread_attr_destroy (&attributes);
    return known ? reinterpret_cast<std::uintptr_t> (lowest) : unknownFloor;
#else
    return unknownFloor;
#endif
}
