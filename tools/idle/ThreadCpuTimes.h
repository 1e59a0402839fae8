#pragma once

// The CPU time each thread of this process has used so far, read from Linux's per-task files
// (/proc/self/task/<tid>/schedstat, in nanoseconds; the coarser utime + stime of .../stat where
// schedstat is missing), with the thread's name. Two snapshots taken some wall time apart give
// each thread's share of a core over that time.
//
// Threads: any thread; a snapshot reads only files.

#include <sys/types.h>

#include <map>
#include <string>

struct ThreadCpuTime
{
    std::string name;
    double seconds = 0.0;
};

/** Every thread of the process, by thread id. */
using ThreadCpuSnapshot = std::map<pid_t, ThreadCpuTime>;

ThreadCpuSnapshot takeThreadCpuSnapshot();

/** The calling thread's id as the task files name it. */
pid_t currentThreadId();
