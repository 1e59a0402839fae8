#pragma once

// How much stack the calling thread has left. A host runs a plug-in's blocks on a thread of its
// own, whose stack may be far smaller than a program's first thread (a JACK client's process
// thread has 512 KB), so code that nests calls as deep as its input asks (a script's functions
// calling back into the script) asks here before it goes a level deeper.
//
// The extent of a thread's stack is read once, the first time the thread asks (pthread_getattr_np,
// which takes a few bytes from the heap for that one reading), and kept for the thread's life.
//
// Threads: any; each thread reads its own stack. Linux (POSIX threads); elsewhere, and where the
// system does not say, a thread has no limit.

#include <cstddef>

namespace ThreadStack
{
/** The bytes between the caller and the end of the calling thread's usable stack (its guard page
    excluded); the largest size_t when the extent is not known. */
std::size_t bytesLeft() noexcept;

/** Reads the calling thread's stack now, if it was not read yet, so that no later bytesLeft() on
    this thread touches the heap. */
void readExtent() noexcept;
} // namespace ThreadStack
