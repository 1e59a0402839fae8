// The convolver with its far tail on a worker thread: the same output as the in-place
// convolver, a first hand-off that never waits, a worker per convolver named "v" that goes
// promptly and runs its jobs below the render thread, a late job that costs a drop-out of the far
// tail and never a hang (and is waited for while the host renders offline), and convolvers built
// and torn down while their jobs run.

#include "effects/convolution/Convolver.h"
#include "effects/convolution/ConvolutionFixtures.h"
#include "effects/convolution/LateTailFixtures.h"
#include "platform/RenderThreadScheduling.h"
#include "support/RealtimePermission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sched.h>
#include <thread>

using namespace convolution_fixtures;

namespace
{
/** Threads of this process whose name is `name`. */
int countThreadsNamed (const std::string& name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string threadName;
        if (std::getline (comm, threadName) && threadName == name)
            ++count;
    }
    return count;
}

/** Random call lengths from 1 to maxLength, repeatable for a seed. */
std::vector<float> runInRandomCalls (Convolve::TwoStageFFTConvolver& convolver, const std::vector<float>& input,
                                     unsigned seed, std::size_t maxLength)
{
    std::mt19937 generator (seed);
    std::uniform_int_distribution<std::size_t> lengths (1, maxLength);
    std::vector<float> output (input.size(), 0.0f);

    for (std::size_t start = 0; start < input.size();)
    {
        const auto count = std::min (lengths (generator), input.size() - start);
        convolver.process (input.data() + start, output.data() + start, count);
        start += count;
    }

    return output;
}

/** Counts the jobs the worker runs and holds job number `jobToHold` until released. */
class GatedConvolver : public Convolver
{
public:
    explicit GatedConvolver (int jobToHold = 0)
        : heldJob (jobToHold)
    {
    }

    ~GatedConvolver() override
    {
        release();
        stopWorker();
    }

    void release() { gate.signal(); }

    std::atomic<int> jobsStarted { 0 };

protected:
    void computeFarTail() noexcept override
    {
        if (jobsStarted.fetch_add (1) + 1 == heldJob)
            gate.wait (-1);

        Convolver::computeFarTail();
    }

private:
    const int heldJob;
    juce::WaitableEvent gate { true };
};

/** Records the scheduling its worker ran each job at. */
class SchedulingRecorder : public Convolver
{
public:
    ~SchedulingRecorder() override { stopWorker(); }

    /** Once the worker has gone: the scheduling of each job it ran. */
    const std::vector<ThreadScheduling>& stopAndListJobs()
    {
        stopWorker();
        return jobs;
    }

protected:
    void computeFarTail() noexcept override
    {
        jobs.push_back (RenderThreadScheduling::ofCallingThread());
        Convolver::computeFarTail();
    }

private:
    std::vector<ThreadScheduling> jobs; // the worker's
};

} // namespace

TEST (Convolver, OutputIsSampleForSampleThatOfTheInPlaceConvolver)
{
    const auto response = decayingNoise (100000, 8);
    const auto input = testInput (140000, 6, 8000, 200);

    Convolve::TwoStageFFTConvolver inPlace;
    Convolver background;
    background.setTailWaitLimit (Convolver::waitUntilDone);
    ASSERT_TRUE (inPlace.init (256, 8192, response.data(), response.size()));
    ASSERT_TRUE (background.init (256, 8192, response.data(), response.size()));

    const auto expected = runInRandomCalls (inPlace, input, 1, 3000);
    const auto output = runInRandomCalls (background, input, 1, 3000);

    EXPECT_EQ (output, expected);
    EXPECT_EQ (background.getMissedTailPeriods(), 0);
}

TEST (Convolver, TheFirstHandOffFindsNoJobRunning)
{
    const auto response = decayingNoise (5 * 256, 3);
    Convolver convolver; // the wait limit is 0: any wait would count as a miss
    ASSERT_TRUE (convolver.init (64, 256, response.data(), response.size()));

    const std::vector<float> input (256, 0.5f);
    std::vector<float> output (256);
    convolver.process (input.data(), output.data(), input.size());

    EXPECT_EQ (convolver.getMissedTailPeriods(), 0);
}

TEST (Convolver, WithoutAFarTailTheWorkerNeverRuns)
{
    const auto response = decayingNoise (2 * 256, 3);
    GatedConvolver convolver;
    ASSERT_TRUE (convolver.init (64, 256, response.data(), response.size()));
    ASSERT_FALSE (convolver.hasFarTail());

    const auto input = testInput (20 * 256, 2, 300);
    runInCalls (convolver, input, 100);

    EXPECT_EQ (convolver.jobsStarted.load(), 0);
}

TEST (Convolver, EachConvolverRunsAWorkerNamedVThatEndsWithIt)
{
    // A worker names itself once it runs, and its task leaves the process's list just after the
    // worker has finished (also the workers of convolvers that earlier tests destroyed): each
    // count is waited for, for at most 5 s.
    const auto threadsNamedVBecome = [] (int expected) {
        for (int i = 0; i < 5000 && countThreadsNamed (Convolver::workerName) != expected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return countThreadsNamed (Convolver::workerName) == expected;
    };

    ASSERT_TRUE (threadsNamedVBecome (0)) << "a worker outlived its convolver";
    {
        Convolver first, second;
        EXPECT_TRUE (threadsNamedVBecome (2));
    }
    EXPECT_TRUE (threadsNamedVBecome (0));
}

TEST (Convolver, TheWorkerRunsItsJobsBelowTheRenderThread)
{
    const auto response = decayingNoise (5 * 256, 3);
    const auto input = testInput (12 * 256, 4, 300);

    // A render thread at a JACK client's priority, then an ordinary one.
    const ThreadScheduling hostThread { SCHED_FIFO, 5 };
    const ThreadScheduling belowHostThread =
        fixtures::mayRunRealtime (4) ? ThreadScheduling { SCHED_FIFO, 4 } : ThreadScheduling { SCHED_OTHER, 0 };
    const ThreadScheduling ordinary { SCHED_OTHER, 0 };

    for (const auto& [render, worker] : { std::pair { hostThread, belowHostThread }, std::pair { ordinary, ordinary } })
    {
        RenderThreadScheduling::note (render);

        SchedulingRecorder convolver;
        convolver.setTailWaitLimit (Convolver::waitUntilDone);
        ASSERT_TRUE (convolver.init (64, 256, response.data(), response.size()));
        runInCalls (convolver, input, 100);
        const auto& jobs = convolver.stopAndListJobs();

        ASSERT_FALSE (jobs.empty());

        for (const auto& job : jobs)
            EXPECT_TRUE (job == worker) << "render thread policy " << render.policy << " priority " << render.priority
                                        << ": a job ran at policy " << job.policy << " priority " << job.priority;
    }

    RenderThreadScheduling::note ({});
}

TEST (Convolver, ALateJobCostsADropOutOfTheFarTailAndNeverAHang)
{
    // The job launched at the end of the period before the late hand-off is held until that
    // hand-off has given up on it; every other hand-off waits for its job.
    GatedConvolver convolver ((int) late_tail::lateAfterPeriod);
    const auto response = late_tail::response();
    ASSERT_TRUE (convolver.init (late_tail::headBlock, late_tail::tailBlock, response.data(), response.size()));

    const auto output = late_tail::runPeriods (
        convolver, late_tail::input(),
        [&] (std::size_t period) {
            convolver.setTailWaitLimit (period == late_tail::lateAfterPeriod ? 1 : Convolver::waitUntilDone);
        },
        [&] (std::size_t period) {
            if (period == late_tail::lateAfterPeriod)
                convolver.release();
        });

    EXPECT_EQ (convolver.getMissedTailPeriods(), 1);
    late_tail::expectDropOutOfTheFarTailOnly (output);
}

TEST (Convolver, WhileTheHostRendersOfflineALateJobIsWaitedFor)
{
    // The late job of the scenario above, released 50 ms after its hand-off began to wait: an
    // offline render waits for it, whatever the convolver's own limit, and loses nothing.
    GatedConvolver convolver ((int) late_tail::lateAfterPeriod);
    convolver.setTailWaitLimit (1);
    const auto response = late_tail::response();
    ASSERT_TRUE (convolver.init (late_tail::headBlock, late_tail::tailBlock, response.data(), response.size()));

    std::thread releaser;
    const std::atomic<bool> offline { true }; // the mode of the convolver's instance
    convolver.setOfflineMode (&offline);

    const auto output = late_tail::runPeriods (
        convolver, late_tail::input(),
        [&] (std::size_t period) {
            if (period == late_tail::lateAfterPeriod)
                releaser = std::thread ([&convolver] {
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                    convolver.release();
                });
        },
        [] (std::size_t) {});

    releaser.join();

    EXPECT_EQ (convolver.getMissedTailPeriods(), 0);
    const auto expected = directConvolution (late_tail::input(), response, late_tail::input().size());
    EXPECT_LE (maxError (output, expected), 1e-5 * peakOf (expected));
}

TEST (Convolver, ConvolversComeAndGoWhileTheirJobsRun)
{
    const auto response = decayingNoise (12 * 256, 5);
    const auto input = testInput (30 * 256, 9, 700, 100);

    Convolve::TwoStageFFTConvolver inPlace;
    ASSERT_TRUE (inPlace.init (64, 256, response.data(), response.size()));
    const auto expected = runInRandomCalls (inPlace, input, 3, 700);

    for (int round = 0; round < 20; ++round)
    {
        auto convolver = std::make_unique<Convolver>();
        convolver->setTailWaitLimit (Convolver::waitUntilDone);
        ASSERT_TRUE (convolver->init (64, 256, response.data(), response.size()));

        const auto output = runInRandomCalls (*convolver, input, 3, 700);
        ASSERT_EQ (output, expected) << "round " << round;

        // One more period launches a job; the convolver goes while it may still run.
        std::vector<float> more (256, 0.25f);
        convolver->process (more.data(), more.data(), more.size());
        convolver.reset();
    }
}
