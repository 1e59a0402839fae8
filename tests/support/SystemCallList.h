#pragma once

// The system calls a piece of work made, as the fixtures that have the kernel show them a thread's
// calls (SystemCallCount.h, FileCallTrap.h) report them: how many, and the first ones' numbers,
// which describe() names as strace would list them.

#include <array>
#include <string>

namespace fixtures
{
struct SystemCallList
{
    static constexpr int kept = 16;

    int count = 0;
    std::array<long, kept> numbers {}; // the first calls' system call numbers

    /** The calls as "futex, openat, ..." (numbers for the calls not named here). */
    std::string describe() const;
};
} // namespace fixtures
