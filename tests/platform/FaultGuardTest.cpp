// The fault guard: a guarded call that faults returns false with its signal, the same thread can
// fault and be caught again, guards nest, several threads are guarded at once, and a fault outside
// any guarded call still goes to the handler that was there before (here: ends the process).

#include "platform/FaultGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace
{
int* volatile nowhere = nullptr;
volatile int zero = 0;
volatile int one = 1; // "1 / x" compiles to a comparison, not a division
volatile int sink = 0;

// The faulting code stands for outside code: not instrumented by the test build's sanitizers.
__attribute__ ((no_sanitize ("address", "undefined"), noinline)) void writeNowhere()
{
    *nowhere = 1;
}

__attribute__ ((no_sanitize ("address", "undefined"), noinline)) void divideByZero()
{
    sink = one / zero;
}

class FaultGuardTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (FaultGuard::install()); }
};
} // namespace

TEST_F (FaultGuardTest, AGuardedCallThatReturnsRunsOnce)
{
    int calls = 0;
    auto call = [&calls] { ++calls; };
    int signal = -1;
    EXPECT_TRUE (FaultGuard::run (call, &signal));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (signal, -1);
    EXPECT_TRUE (FaultGuard::isInstalled());
}

TEST_F (FaultGuardTest, FaultsInsideAGuardedCallAreContainedAgainAndAgain)
{
    struct Case
    {
        void (*fault)();
        int signal;
    };
    const Case cases[] = { { writeNowhere, SIGSEGV }, { divideByZero, SIGFPE }, { writeNowhere, SIGSEGV } };

    for (int round = 0; round < 3; ++round)
    {
        for (const auto& c : cases)
        {
            bool after = false;
            auto call = [&] {
                c.fault();
                after = true;
            };
            int signal = 0;
            EXPECT_FALSE (FaultGuard::run (call, &signal));
            EXPECT_EQ (signal, c.signal);
            EXPECT_FALSE (after);
        }
    }
}

TEST_F (FaultGuardTest, GuardsNestAndAnInnerFaultLeavesTheOuterCallRunning)
{
    bool innerContained = false, outerFinished = false;

    auto outer = [&] {
        auto inner = [] { writeNowhere(); };
        innerContained = ! FaultGuard::run (inner);
        outerFinished = true;
    };

    EXPECT_TRUE (FaultGuard::run (outer));
    EXPECT_TRUE (innerContained);
    EXPECT_TRUE (outerFinished);

    // And the outer guard still catches what follows the inner one.
    auto outerFaulting = [] {
        auto inner = [] {};
        FaultGuard::run (inner);
        writeNowhere();
    };
    EXPECT_FALSE (FaultGuard::run (outerFaulting));
}

TEST_F (FaultGuardTest, ThreadsFaultingAtTheSameTimeAreEachContained)
{
    constexpr int numThreads = 8;
    constexpr int faultsPerThread = 200;
    std::atomic<int> contained { 0 }, survived { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&, t] {
            for (int i = 0; i < faultsPerThread; ++i)
            {
                auto call = [&] {
                    if ((i + t) % 2 == 0)
                        writeNowhere();
                };
                if (FaultGuard::run (call))
                    ++survived;
                else
                    ++contained;
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (contained.load(), numThreads * faultsPerThread / 2);
    EXPECT_EQ (survived.load(), numThreads * faultsPerThread / 2);
}

TEST_F (FaultGuardTest, AFaultOutsideAGuardedCallStillEndsTheProcess)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            FaultGuard::install();
            writeNowhere();
        },
        "");
}
