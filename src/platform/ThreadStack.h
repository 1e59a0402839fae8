#pragma once

// Where the calling thread's stack stands and where it ends. A host runs a plug-in's blocks on a
// thread of its own, whose stack may be far smaller than a program's first thread's (a JACK
// client's process thread has 512 KB), so code that nests calls as deep as its input asks (a
// script's functions calling back into the script) measures before it goes a level deeper.
//
// Where a thread's stack ends is the system's to say, and asking costs: pthread_getattr_np takes
// memory from the heap, asks the kernel for the thread's processors and, on a program's first
// thread, reads /proc/self/maps. So readFloor() is for threads where that is allowed, never an
// audio thread; there code measures from where it stands (here()), which asks nothing. Nothing is
// kept per thread (a thread-local variable of a plug-in's library is made on its first use on
// each host thread, from the heap).
//
// Threads: any; each reads its own stack. Linux (POSIX threads); elsewhere, and where the system
// does not say, the floor is not known.

#include <cstdint>

namespace ThreadStack
{
/** The floor readFloor() answers when the system does not say. */
constexpr std::uintptr_t unknownFloor = 0;

/** Where the caller's stack stands: the address of this function's frame, which lies below the
    caller's (the stack grows down, so a deeper call answers less). Asks nothing of the system. */
std::uintptr_t here() noexcept;

/** The lowest address of the calling thread's usable stack (its guard page excluded), read from
    the system now; unknownFloor when it does not say. Allocates and makes system calls: never on
    an audio thread. */
std::uintptr_t readFloor() noexcept;
} // namespace ThreadStack
