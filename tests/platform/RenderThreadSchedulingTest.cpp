// The render thread's workers run one real-time priority below the render thread (never above it,
// never under the lowest real-time priority), or ordinarily when it runs ordinarily; a worker
// takes that scheduling itself when it follows, and the ordinary one where the system refuses
// real time.

#include "platform/RenderThreadScheduling.h"

#include "support/RealtimePermission.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>

namespace
{
/** The scheduling a new thread has after following once; whether it could take real time. */
ThreadScheduling afterFollowingOnce()
{
    ThreadScheduling result;

    std::thread worker ([&result] {
        ThreadScheduling applied;
        RenderThreadScheduling::follow (applied);
        result = RenderThreadScheduling::ofCallingThread();
    });

    worker.join();
    return result;
}

/** Notes the ordinary scheduling again when the test ends. */
struct OrdinaryAfterwards
{
    ~OrdinaryAfterwards() { RenderThreadScheduling::note ({}); }
};
} // namespace

TEST (RenderThreadScheduling, WorkersRunOneRealtimePriorityBelowTheRenderThreadAndNeverAboveIt)
{
    const int lowestFifo = sched_get_priority_min (SCHED_FIFO);
    const int highestRoundRobin = sched_get_priority_max (SCHED_RR);

    const struct
    {
        ThreadScheduling render, worker;
    } cases[] = {
        { { SCHED_OTHER, 0 }, { SCHED_OTHER, 0 } },
        { { SCHED_BATCH, 0 }, { SCHED_OTHER, 0 } },
        { { SCHED_FIFO, 5 }, { SCHED_FIFO, 4 } }, // a JACK client's process thread
        { { SCHED_RR, 69 }, { SCHED_RR, 68 } },
        { { SCHED_RR, highestRoundRobin }, { SCHED_RR, highestRoundRobin - 1 } },
        { { SCHED_FIFO, lowestFifo }, { SCHED_FIFO, lowestFifo } },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (RenderThreadScheduling::forWorkers (c.render) == c.worker)
            << "render thread policy " << c.render.policy << " priority " << c.render.priority;
}

TEST (RenderThreadScheduling, AWorkerFollowsTheNotedRenderThreadAndFallsBackToTheOrdinaryScheduling)
{
    const OrdinaryAfterwards ordinaryAfterwards;

    EXPECT_TRUE (afterFollowingOnce() == (ThreadScheduling { SCHED_OTHER, 0 })) << "before any render thread";

    RenderThreadScheduling::note ({ SCHED_FIFO, 5 });
    const ThreadScheduling expected =
        fixtures::mayRunRealtime (4) ? ThreadScheduling { SCHED_FIFO, 4 } : ThreadScheduling { SCHED_OTHER, 0 };
    const auto followed = afterFollowingOnce();
    EXPECT_TRUE (followed == expected) << "policy " << followed.policy << " priority " << followed.priority;

    RenderThreadScheduling::note ({});
    EXPECT_TRUE (afterFollowingOnce() == (ThreadScheduling { SCHED_OTHER, 0 }));
}

TEST (RenderThreadScheduling, TheCallingThreadIsNotedAsItRuns)
{
    const OrdinaryAfterwards ordinaryAfterwards;

    RenderThreadScheduling::note ({ SCHED_FIFO, 5 });
    RenderThreadScheduling::noteCallingThread();
    EXPECT_TRUE (RenderThreadScheduling::getRenderThread() == RenderThreadScheduling::ofCallingThread());
}
