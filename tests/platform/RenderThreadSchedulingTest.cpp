// The render thread's workers run one real-time priority below the render thread (never above it,
// never under the lowest real-time priority), or ordinarily when it runs ordinarily; a worker
// takes that scheduling itself when it follows, and the ordinary one where the system refuses
// real time.

#include "platform/RenderThreadScheduling.h"

#include "support/RealtimePermission.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>
#include <vector>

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

    // Schedulings a thread may give itself without privileges, and a real-time one where the
    // system permits it; the flag a policy may carry (a reset on fork) is not noted.
    struct Case
    {
        const char* name;
        int policy, priority;
        ThreadScheduling noted;
    };

    std::vector<Case> cases = {
        { "batch", SCHED_BATCH, 0, { SCHED_BATCH, 0 } },
        { "batch, reset on fork", SCHED_BATCH | SCHED_RESET_ON_FORK, 0, { SCHED_BATCH, 0 } },
        { "idle", SCHED_IDLE, 0, { SCHED_IDLE, 0 } },
    };

    if (fixtures::mayRunRealtime (3))
    {
        cases.push_back ({ "FIFO 3", SCHED_FIFO, 3, { SCHED_FIFO, 3 } });
        cases.push_back ({ "round robin 2, reset on fork", SCHED_RR | SCHED_RESET_ON_FORK, 2, { SCHED_RR, 2 } });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RenderThreadScheduling::note ({ SCHED_FIFO, 7 }); // what another thread noted before
        bool given = false;

        std::thread render ([&c, &given] {
            const sched_param parameters { c.priority };
            given = sched_setscheduler (0, c.policy, &parameters) == 0;
            RenderThreadScheduling::noteCallingThread();
        });

        render.join();
        ASSERT_TRUE (given) << "the system refused the scheduling";
        const auto noted = RenderThreadScheduling::getRenderThread();
        EXPECT_TRUE (noted == c.noted) << "noted policy " << noted.policy << " priority " << noted.priority;
    }
}
