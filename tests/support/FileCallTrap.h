#pragma once

// Proves that code reaches no file: runs it on a thread of its own on which the kernel refuses
// every system call that names a file (open, stat, access, unlink, rename, ...) or works on a file
// descriptor (read, write, seek, close, ...), and counts those calls, as strace would list them.
// A refused call fails with EACCES and has no effect; the code goes on.
//
//     const auto calls = fixtures::trapFileCalls ([&] { api.callNote (1, 60, 100, 0.0); });
//     EXPECT_EQ (calls.count, 0) << calls.describe();
//
// The work must not use GoogleTest's assertions (a failure is written to the standard output,
// which is a file call too): keep its results and check them afterwards. Linux with seccomp
// filters (x86-64 and AArch64); elsewhere isAvailable() is false.
//
// Threads: any thread starts it; the work runs on the trapping thread, which ends with it.

#include "support/SystemCallList.h"

#include <functional>

namespace fixtures
{
struct FileCalls : SystemCallList
{
    static constexpr int notTrapped = -1; // the count when the system refused the trap (work not run)
};

/** Whether this system can trap the calls. */
bool isFileCallTrapAvailable();

/** Runs work on a trapping thread and answers the file calls it made. */
FileCalls trapFileCalls (const std::function<void()>& work);
} // namespace fixtures
