#pragma once

// Proves that code makes no system call at all: runs it on a thread of its own each of whose
// system calls the kernel first shows to a watching thread (a seccomp filter with a user-space
// listener), which counts those the work makes and lets every call go on as it would have, so the
// work runs as without the count. What an audio callback must not do (take memory from the system,
// read a file, wait on a lock held elsewhere, ask the kernel anything) shows as a call, as strace
// would list it.
//
//     const auto calls = fixtures::countSystemCalls ([&] { machine.process (audio, &frame); });
//     EXPECT_EQ (calls.count, 0) << calls.describe();
//
// The work must not use GoogleTest's assertions (a failure writes to the standard output): keep
// its results and check them afterwards. Linux 5.5 or later, x86-64 or AArch64; elsewhere
// isSystemCallCountAvailable() is false.
//
// Threads: any thread starts it; the work runs on the counted thread, which ends with it.

#include <array>
#include <functional>
#include <string>

namespace fixtures
{
/** In a build with AddressSanitizer or ThreadSanitizer the sanitizer's runtime makes calls of its
    own on the counted thread (AddressSanitizer asks for the signal stack at every longjmp, which
    every Lua error is): a count there is not the program's alone. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizerMakesSystemCalls = true;
#elif defined(__has_feature)
inline constexpr bool sanitizerMakesSystemCalls = __has_feature (address_sanitizer) || __has_feature (thread_sanitizer);
#else
inline constexpr bool sanitizerMakesSystemCalls = false;
#endif

struct SystemCalls
{
    static constexpr int kept = 16;
    static constexpr int notCounted = -1; // the count when the system refused the watch (work not run)

    int count = 0;
    std::array<long, kept> numbers {}; // the first calls' system call numbers

    /** The calls as "futex, write, ..." (numbers for the calls not named here). */
    std::string describe() const;
};

/** Whether this system can show a thread's calls to a watcher. */
bool isSystemCallCountAvailable();

/** Runs work on a counted thread and answers the system calls it made. */
SystemCalls countSystemCalls (const std::function<void()>& work);
} // namespace fixtures
