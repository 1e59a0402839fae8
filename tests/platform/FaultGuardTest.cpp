// The fault guard: a guarded call that faults returns false with its signal, the same thread can
// fault and be caught again, guards nest, several threads are guarded at once, and a fault outside
// any guarded call still goes to the handler that was there before (here: ends the process), as
// the kernel would have delivered it (its mask, ignored when ignored); faults are contained
// whatever that action is. A call's epitaph is written when it faults, overflows its stack on a
// thread with a signal stack, or aborts the process (which still ends).

#include "platform/FaultGuard.h"

#include <gtest/gtest.h>

#include "support/EndlessRecursion.h"
#include "support/TemporaryFolder.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

/** A file for epitaphs, open for appending, closed and removed when the test ends. */
struct EpitaphFile
{
    EpitaphFile()
        : folder (fixtures::makeTemporaryFolder ("fault-guard-")),
          file (folder.getChildFile ("record.txt"))
    {
        epitaph.descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        epitaph.text = line.data();
        epitaph.length = line.size();
    }

    ~EpitaphFile()
    {
        ::close (epitaph.descriptor);
        folder.deleteRecursively();
    }

    juce::File folder, file;
    const std::string line = "failed\tthe module\n";
    FaultGuard::Epitaph epitaph;
};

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

namespace
{
constexpr int hostHandlerStatus = 42;
struct sigaction foundByLater = {};

void hostHandler (int, siginfo_t*, void*)
{
    _exit (hostHandlerStatus);
}

/** Another library's handler, installed after the guard: it hands every signal to what it found. */
void laterHandler (int signal, siginfo_t* info, void* context)
{
    foundByLater.sa_sigaction (signal, info, context);
}

void installHandler (void (*handler) (int, siginfo_t*, void*), struct sigaction* found = nullptr)
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset (&action.sa_mask);
    sigaction (SIGSEGV, &action, found);
}
} // namespace

TEST_F (FaultGuardTest, InstalledAgainInFrontOfAHandlerThatCallsItAFaultGoesOnToTheHandlerBehindOnce)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            installHandler (hostHandler); // the host's, which took the front from the guard
            FaultGuard::install();
            installHandler (laterHandler, &foundByLater);
            FaultGuard::install();
            writeNowhere();
        },
        ::testing::ExitedWithCode (hostHandlerStatus), "");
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

TEST_F (FaultGuardTest, AFaultOrAStackOverflowOnAThreadWithASignalStackLeavesTheEpitaphAndIsContained)
{
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the thread sanitizer takes the stack overflow itself";
 #endif
#endif
    // Threads of their own, as render threads are, one after the other: more of them than the
    // guard keeps signal stacks, as a host that starts a render thread for each playback makes.
    constexpr int numThreads = 20;
    EpitaphFile record;
    std::atomic<int> faultsContained { 0 }, overflowsContained { 0 }, laterCallsRan { 0 };

    for (int t = 0; t < numThreads; ++t)
    {
        std::thread renderThread ([&] {
            if (! FaultGuard::giveSignalStack())
                return;

            auto fault = [] { writeNowhere(); };
            faultsContained += FaultGuard::run (fault, nullptr, &record.epitaph) ? 0 : 1;
            auto overflow = [] { fixtures::recurseWithoutEnd(); };
            overflowsContained += FaultGuard::run (overflow, nullptr, &record.epitaph) ? 0 : 1;
            auto later = [&] { ++laterCallsRan; };
            FaultGuard::run (later, nullptr, &record.epitaph);
        });
        renderThread.join();
    }

    EXPECT_EQ (faultsContained.load(), numThreads);
    EXPECT_EQ (overflowsContained.load(), numThreads);
    EXPECT_EQ (laterCallsRan.load(), numThreads);
    EXPECT_EQ (record.file.loadFileAsString(), juce::String::repeatedString (record.line, 2 * numThreads));
}

TEST_F (FaultGuardTest, AbortInsideAGuardedCallLeavesTheEpitaphAndEndsTheProcess)
{
    struct Case
    {
        const char* label;
        bool guarded;
    };

    for (const auto& c : { Case { "inside a guarded call", true }, Case { "outside any", false } })
    {
        SCOPED_TRACE (c.label);
        EpitaphFile record;
        const auto child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            FaultGuard::install();
            auto quit = [] { abort(); };

            if (c.guarded)
                FaultGuard::run (quit, nullptr, &record.epitaph);
            else
                quit();

            _exit (0);
        }

        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGABRT) << status;
        EXPECT_EQ (record.file.loadFileAsString(), c.guarded ? juce::String (record.line) : juce::String());
    }
}

namespace
{
/** A guarded call that waits in a read of a pipe no one writes, until its thread is cancelled. */
void* waitInAGuardedCall (void* context)
{
    const int descriptor = *static_cast<int*> (context);
    auto wait = [descriptor] {
        char byte = 0;
        sink = (int) ::read (descriptor, &byte, 1);
    };
    FaultGuard::run (wait);
    return nullptr;
}

/** Cancels 40 threads inside guarded calls, then faults in a guarded call on a new thread; exits 0
    when every thread ended cancelled and the fault was contained. */
[[noreturn]] void cancelGuardedThreadsThenFault()
{
    FaultGuard::install();
    int waiting[2] = { -1, -1 };
    if (::pipe (waiting) != 0)
        std::_Exit (2);

    for (int i = 0; i < 40; ++i)
    {
        pthread_t thread;
        if (pthread_create (&thread, nullptr, waitInAGuardedCall, &waiting[0]) != 0)
            std::_Exit (3);
        pthread_cancel (thread);
        void* result = nullptr;
        pthread_join (thread, &result);
        if (result != PTHREAD_CANCELED)
            std::_Exit (4);
    }

    bool contained = false;
    std::thread faulting ([&contained] {
        auto fault = [] { writeNowhere(); };
        contained = ! FaultGuard::run (fault);
    });
    faulting.join();
    std::_Exit (contained ? 0 : 5);
}
} // namespace

TEST_F (FaultGuardTest, ThreadsCancelledInsideGuardedCallsEndAndLeaveTheGuardToOthers)
{
    // A host cancels its threads (pthread_cancel) inside guarded calls, more of them than the
    // guard has places for: each ends, unwinding through the guard, and the next thread's fault
    // is still contained.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (cancelGuardedThreadsThenFault(), ::testing::ExitedWithCode (0), "");
}

//==============================================================================
// In front of the host's actions (here: the guard installed again after them), the guard hands on
// what it does not contain as the kernel would have delivered it (the crash handler's rule), and
// contains its faults whatever the action before is.

namespace
{
bool isBlocked (int signal)
{
    sigset_t mask;
    sigemptyset (&mask);
    pthread_sigmask (SIG_BLOCK, nullptr, &mask);
    return sigismember (&mask, signal) == 1;
}

jmp_buf probeJump;
volatile sig_atomic_t segvBlockedInProbe = -1, usr1BlockedInProbe = -1;

/** A runtime's memory probe handler (SA_NODEFER, SIGUSR1 masked): back with longjmp(). */
void probeHandler (int, siginfo_t*, void*)
{
    if (segvBlockedInProbe < 0)
    {
        segvBlockedInProbe = isBlocked (SIGSEGV) ? 1 : 0;
        usr1BlockedInProbe = isBlocked (SIGUSR1) ? 1 : 0;
    }

    longjmp (probeJump, 1);
}

/** Exits 0 when three probes outside guarded calls came back with the host's mask. */
[[noreturn]] void probeOutsideGuardedCalls()
{
    struct sigaction action = {};
    action.sa_sigaction = probeHandler;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset (&action.sa_mask);
    sigaddset (&action.sa_mask, SIGUSR1);
    sigaction (SIGSEGV, &action, nullptr);
    FaultGuard::install();

    volatile int recovered = 0;

    for (int probe = 0; probe < 3; ++probe)
    {
        if (setjmp (probeJump) == 0)
            writeNowhere();
        else
            ++recovered;
    }

    const bool maskKept = segvBlockedInProbe == 0 && usr1BlockedInProbe == 1;
    std::_Exit (recovered == 3 && maskKept ? 0 : recovered != 3 ? 1 : 2);
}

void returningHandler (int, siginfo_t*, void*)
{
}

/** Exits 0 when three guarded faults in front of this action were contained and left the thread
    and the guard as they were. */
[[noreturn]] void containInFrontOf (void (*handler) (int, siginfo_t*, void*), int flags)
{
    struct sigaction action = {};
    sigemptyset (&action.sa_mask);
    action.sa_flags = flags;

    if (handler != nullptr)
        action.sa_sigaction = handler;
    else
        action.sa_handler = (flags & SA_SIGINFO) != 0 ? SIG_DFL : SIG_IGN;

    sigaction (SIGSEGV, &action, nullptr);
    FaultGuard::install();

    for (int fault = 0; fault < 3; ++fault)
    {
        auto call = [] { writeNowhere(); };
        int signal = 0;

        if (FaultGuard::run (call, &signal) || signal != SIGSEGV)
            std::_Exit (1);

        if (isBlocked (SIGSEGV))
            std::_Exit (2);

        if (! FaultGuard::isInstalled())
            std::_Exit (3);
    }

    std::_Exit (0);
}
} // namespace

TEST_F (FaultGuardTest, AFaultOutsideAGuardedCallReachesTheHostsProbeHandlerWithItsMask)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (probeOutsideGuardedCalls(), ::testing::ExitedWithCode (0), "");
}

TEST_F (FaultGuardTest, FaultsAreContainedAgainAndAgainWhateverTheActionBefore)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const struct
    {
        const char* label;
        void (*handler) (int, siginfo_t*, void*);
        int flags;
    } cases[] = {
        { "a handler that blocks its signal", returningHandler, SA_SIGINFO },
        { "a handler the kernel resets as it runs", returningHandler, SA_SIGINFO | (int) SA_RESETHAND },
        { "a handler on the signal stack", returningHandler, SA_SIGINFO | SA_ONSTACK },
        { "the system's action", nullptr, SA_SIGINFO },
        { "an ignored signal", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EXIT (containInFrontOf (c.handler, c.flags), ::testing::ExitedWithCode (0), "");
    }
}

TEST_F (FaultGuardTest, ASignalSentWhileIgnoredStaysIgnored)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            signal (SIGABRT, SIG_IGN);
            FaultGuard::install();
            kill (getpid(), SIGABRT);
            usleep (100 * 1000);
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}
