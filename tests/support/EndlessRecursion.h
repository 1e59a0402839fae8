#pragma once

// A recursion whose end the compiler cannot see, for tests that overflow a thread's stack on
// purpose (outside the sanitizers' checks, which would report the overflow themselves).

namespace fixtures
{
/** Calls itself with a frame of 1 KiB each time, until the stack overflows. */
__attribute__ ((no_sanitize ("address", "undefined"), noinline)) inline int
recurseWithoutEnd (volatile char* previous = nullptr)
{
    static volatile int one = 1;
    volatile char frame[1024];
    frame[0] = previous != nullptr ? previous[0] : 1;

    if (one == 0) // never: keeps the recursion from being endless to the compiler
        return 0;

    return recurseWithoutEnd (frame) + frame[0];
}
} // namespace fixtures
