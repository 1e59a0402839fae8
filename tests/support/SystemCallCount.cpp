#include "support/SystemCallCount.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
 #include <linux/audit.h>
 #include <linux/filter.h>
 #include <linux/seccomp.h>
 #include <poll.h>
 #include <sys/ioctl.h>
 #include <sys/prctl.h>
 #include <sys/syscall.h>
 #include <unistd.h>
 #if defined(SECCOMP_FILTER_FLAG_NEW_LISTENER) && defined(SECCOMP_USER_NOTIF_FLAG_CONTINUE)
  #define PELVANORE_SYSTEM_CALL_COUNT 1
 #endif
#endif

#ifndef PELVANORE_SYSTEM_CALL_COUNT
 #define PELVANORE_SYSTEM_CALL_COUNT 0
#endif

namespace fixtures
{
namespace
{
#if PELVANORE_SYSTEM_CALL_COUNT
 #if defined(__x86_64__)
constexpr unsigned watchedArchitecture = AUDIT_ARCH_X86_64;
 #else
constexpr unsigned watchedArchitecture = AUDIT_ARCH_AARCH64;
 #endif

 #define PELVANORE_CALL(name)                                                                                          \
  {                                                                                                                    \
   __NR_##name, #name                                                                                                  \
  }

/** Names for the calls an audio thread is most likely to make. */
const std::vector<std::pair<long, const char*>>& namedCalls()
{
    static const std::vector<std::pair<long, const char*>> calls = {
        PELVANORE_CALL (futex),           PELVANORE_CALL (mmap),        PELVANORE_CALL (munmap),
        PELVANORE_CALL (mprotect),        PELVANORE_CALL (madvise),     PELVANORE_CALL (brk),
        PELVANORE_CALL (openat),          PELVANORE_CALL (newfstatat),  PELVANORE_CALL (read),
        PELVANORE_CALL (write),           PELVANORE_CALL (close),       PELVANORE_CALL (sched_getaffinity),
        PELVANORE_CALL (clock_gettime),   PELVANORE_CALL (getpid),      PELVANORE_CALL (gettid),
        PELVANORE_CALL (rt_sigprocmask),  PELVANORE_CALL (sched_yield), PELVANORE_CALL (nanosleep),
        PELVANORE_CALL (clock_nanosleep),
    };
    return calls;
}

 #undef PELVANORE_CALL

/** Every call of the architecture goes to the listener; a call of another architecture goes on. */
std::vector<sock_filter> makeWatchFilter()
{
    return {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, watchedArchitecture, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
}

/** On the calling thread only, for good: its calls wait for the listener this answers (-1 when
    the system refuses). */
int startWatching()
{
    auto filter = makeWatchFilter();
    sock_fprog program { (unsigned short) filter.size(), filter.data() };

    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;

    return (int) syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
}

/** The watching thread: answers every call of the watched thread with "go on" until no thread is
    left to watch, and counts those made while `counting` is set. */
void watch (int listener, const std::atomic<bool>& counting, SystemCalls& calls)
{
    for (;;)
    {
        pollfd waiting { listener, POLLIN, 0 };

        if (poll (&waiting, 1, -1) < 0 || (waiting.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0
            || (waiting.revents & POLLIN) == 0)
            return;

        seccomp_notif request {};

        if (ioctl (listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            continue; // the calling thread went away meanwhile

        if (counting.load())
        {
            if (calls.count < SystemCalls::kept)
                calls.numbers[(std::size_t) calls.count] = request.data.nr;

            ++calls.count;
        }

        seccomp_notif_resp answer {};
        answer.id = request.id;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl (listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
}

/** Runs work counted; false when the system refused the watch. */
bool runCounted (const std::function<void()>& work, SystemCalls& calls)
{
    std::atomic<int> listener { -2 }; // -2 until the watched thread has its filter
    std::atomic<bool> counting { false };

    std::thread watched ([&] {
        // Nothing but memory is touched between the filter and the work: a call now would wait
        // for a watcher that has not started.
        const int fd = startWatching();
        listener.store (fd);

        if (fd < 0)
            return;

        counting.store (true);
        work();
        counting.store (false);
    });

    while (listener.load() == -2)
        std::this_thread::yield();

    const int fd = listener.load();

    if (fd >= 0)
    {
        watch (fd, counting, calls);
        close (fd);
    }

    watched.join();
    return fd >= 0;
}
#endif

std::mutex oneCountAtATime;
} // namespace

std::string SystemCalls::describe() const
{
    std::string text;

    for (int i = 0; i < count && i < kept; ++i)
    {
        std::string name = std::to_string (numbers[(std::size_t) i]);
#if PELVANORE_SYSTEM_CALL_COUNT
        for (const auto& call : namedCalls())
            if (call.first == numbers[(std::size_t) i])
                name = call.second;
#endif
        text += (text.empty() ? "" : ", ") + name;
    }

    return count > kept ? text + ", ..." : text;
}

bool isSystemCallCountAvailable()
{
#if PELVANORE_SYSTEM_CALL_COUNT
    SystemCalls calls;
    return runCounted ([] {}, calls);
#else
    return false;
#endif
}

SystemCalls countSystemCalls (const std::function<void()>& work)
{
    SystemCalls calls;
#if PELVANORE_SYSTEM_CALL_COUNT
    const std::lock_guard<std::mutex> one (oneCountAtATime);

    if (! runCounted (work, calls))
        calls.count = SystemCalls::notCounted;
#else
    (void) work;
    calls.count = SystemCalls::notCounted;
#endif
    return calls;
}
} // namespace fixtures
