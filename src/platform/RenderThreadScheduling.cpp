#include "platform/RenderThreadScheduling.h"

#include <atomic>

#if defined(__linux__)
 #include <pthread.h>
 #include <sched.h>
#endif

namespace
{
/** The noted scheduling, policy in the low byte and priority above it. Written by the render thread
    (noteCallingThread), read by any thread. */
std::atomic<int> renderThread { 0 };

int pack (ThreadScheduling scheduling) noexcept
{
    return (scheduling.policy & 0xff) | (scheduling.priority << 8);
}

ThreadScheduling unpack (int packed) noexcept
{
    return { packed & 0xff, packed >> 8 };
}

#if defined(__linux__)
bool apply (ThreadScheduling scheduling) noexcept
{
    const sched_param parameters { scheduling.priority };
    return pthread_setschedparam (pthread_self(), scheduling.policy, &parameters) == 0;
}
#endif
} // namespace

bool ThreadScheduling::isRealtime() const noexcept
{
#if defined(__linux__)
    return policy == SCHED_FIFO || policy == SCHED_RR;
#else
    return false;
#endif
}

void RenderThreadScheduling::noteCallingThread() noexcept
{
    note (ofCallingThread());
}

void RenderThreadScheduling::note (ThreadScheduling scheduling) noexcept
{
    renderThread.store (pack (scheduling), std::memory_order_relaxed);
}

ThreadScheduling RenderThreadScheduling::getRenderThread() noexcept
{
    return unpack (renderThread.load (std::memory_order_relaxed));
}

ThreadScheduling RenderThreadScheduling::forWorkers (ThreadScheduling render) noexcept
{
#if defined(__linux__)
    if (! render.isRealtime())
        return { SCHED_OTHER, 0 };

    const int lowest = sched_get_priority_min (render.policy);
    return { render.policy, render.priority - 1 < lowest ? lowest : render.priority - 1 };
#else
    return render;
#endif
}

ThreadScheduling RenderThreadScheduling::ofCallingThread() noexcept
{
#if defined(__linux__)
    // The system calls themselves: glibc's pthread_getschedparam takes a lock of the thread's.
    sched_param parameters {};
    int policy = sched_getscheduler (0);

    if (policy < 0 || sched_getparam (0, &parameters) != 0)
        return {};

    // The flag a policy may carry (a reset on fork) is no policy of its own.
    policy &= ~SCHED_RESET_ON_FORK;
    return { policy, policy == SCHED_FIFO || policy == SCHED_RR ? parameters.sched_priority : 0 };
#else
    return {};
#endif
}

void RenderThreadScheduling::follow (ThreadScheduling& applied) noexcept
{
    const auto target = forWorkers (getRenderThread());

    if (target == applied)
        return;

#if defined(__linux__)
    if (! apply (target) && target.isRealtime())
        apply ({ SCHED_OTHER, 0 });
#endif

    applied = target;
}
