#pragma once

// Whether this process may give a thread a real-time priority: the tests of thread scheduling
// expect the real-time scheduling where the system permits it and the ordinary one where it
// refuses it (a test run without the privilege).
//
// Any thread: it asks on a thread of its own.

#include <pthread.h>
#include <sched.h>
#include <thread>

namespace fixtures
{
/** Whether a thread of this process may run SCHED_FIFO at this priority. */
inline bool mayRunRealtime (int priority)
{
    bool permitted = false;

    std::thread probe ([&permitted, priority] {
        const sched_param parameters { priority };
        permitted = pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
    });

    probe.join();
    return permitted;
}
} // namespace fixtures
