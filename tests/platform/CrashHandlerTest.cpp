// The crash handler's place among the process's signal actions: it puts back what it replaced when
// it goes, and where a later action stands in front of it (one that may hand signals on to it) it
// stays where it is, and is never installed again in front of that action. And while it stands
// there, the host's actions take their signals as the kernel would have delivered them
// (CrashHandlerFaults, which faults on purpose).

#include "platform/CrashHandler.h"

#include "support/EndlessRecursion.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int crashSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };

void hostAction (int, siginfo_t*, void*)
{
}

void laterAction (int, siginfo_t*, void*)
{
}

void programHandler (void*)
{
}

using Action = void (*) (int, siginfo_t*, void*);

Action actionOf (int signal)
{
    struct sigaction now = {};
    sigaction (signal, nullptr, &now);
    return (now.sa_flags & SA_SIGINFO) != 0 ? now.sa_sigaction : nullptr;
}

void install (int signal, Action action, struct sigaction* before = nullptr)
{
    struct sigaction replacement = {};
    replacement.sa_sigaction = action;
    replacement.sa_flags = SA_SIGINFO;
    sigemptyset (&replacement.sa_mask);
    sigaction (signal, &replacement, before);
}
} // namespace

class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test program keeps the handler out; these tests put it in and take it out again.
        if (const char* off = std::getenv (crashHandlerSwitchVariable))
            switchedOff = off;

        setenv (crashHandlerSwitchVariable, "", 1);

        for (int i = 0; i < numSignals; ++i)
            install (crashSignals[i], hostAction, &saved[i]);
    }

    void TearDown() override
    {
        removeCrashHandler();

        for (int i = 0; i < numSignals; ++i)
            sigaction (crashSignals[i], &saved[i], nullptr);

        setenv (crashHandlerSwitchVariable, switchedOff.c_str(), 1);
    }

    static constexpr int numSignals = (int) (sizeof (crashSignals) / sizeof (crashSignals[0]));
    struct sigaction saved[numSignals] = {};
    std::string switchedOff;
};

TEST_F (CrashHandlerTest, GoesInFrontOfEachSignalsActionAndPutsItBackWhenItGoes)
{
    ASSERT_TRUE (installCrashHandler (programHandler));

    for (int signal : crashSignals)
        EXPECT_NE (actionOf (signal), hostAction) << signal;

    removeCrashHandler();

    for (int signal : crashSignals)
        EXPECT_EQ (actionOf (signal), hostAction) << signal;

    // And again, as the library loaded again does.
    ASSERT_TRUE (installCrashHandler (programHandler));
    removeCrashHandler();

    for (int signal : crashSignals)
        EXPECT_EQ (actionOf (signal), hostAction) << signal;
}

TEST_F (CrashHandlerTest, StaysBehindALaterActionAndNeverGoesInFrontOfItAgain)
{
    ASSERT_TRUE (installCrashHandler (programHandler));
    const auto program = actionOf (SIGSEGV);
    install (SIGSEGV, laterAction); // another library's, which may hand signals on to the program's

    removeCrashHandler();
    EXPECT_EQ (actionOf (SIGSEGV), laterAction) << "the later action lost its place";
    EXPECT_EQ (actionOf (SIGABRT), hostAction);

    // Made again: the program's goes in front where it is out, and stays behind the later one.
    ASSERT_TRUE (installCrashHandler (programHandler));
    EXPECT_EQ (actionOf (SIGSEGV), laterAction);
    EXPECT_EQ (actionOf (SIGABRT), program);

    // The later one goes (putting back the program's, which it had replaced): the program's can
    // go too.
    install (SIGSEGV, program);
    removeCrashHandler();
    EXPECT_EQ (actionOf (SIGSEGV), hostAction);
    EXPECT_EQ (actionOf (SIGABRT), hostAction);
}

//==============================================================================
// While the program's handler stands in front, the host's own actions take its signals as the
// kernel would have delivered them: on their signal stack, with their mask and flags, ignored when
// ignored, and a later action in front keeps its place. Each case runs in a child process of its
// own (the handler reports the program's own fault once in a process's life), with the program's
// handler installed after the host's actions; in this program every fault of its own code is the
// program's own, and a signal sent with kill() is nobody's.

namespace deliveredAsByTheKernel
{
namespace
{
int* volatile nowhere = nullptr;
std::atomic<int> reports { 0 };

void countingProgramHandler (void*)
{
    ++reports;
}

// The faulting code is not instrumented by the test build's sanitizers.
__attribute__ ((no_sanitize ("address", "undefined"), noinline)) void writeNowhere()
{
    *nowhere = 1;
}

bool isBlocked (int signal)
{
    sigset_t mask;
    sigemptyset (&mask);
    pthread_sigmask (SIG_BLOCK, nullptr, &mask);
    return sigismember (&mask, signal) == 1;
}

/** Installs a host's action: handler (or SIG_IGN) with these flags, SIGUSR1 in its mask when told. */
void installHostAction (int signal, Action handler, int flags, bool maskUsr1 = false)
{
    struct sigaction action = {};
    sigemptyset (&action.sa_mask);

    if (maskUsr1)
        sigaddset (&action.sa_mask, SIGUSR1);

    if (handler != nullptr)
    {
        action.sa_sigaction = handler;
        action.sa_flags = SA_SIGINFO | flags;
    }
    else
    {
        action.sa_handler = SIG_IGN;
    }

    sigaction (signal, &action, nullptr);
}

bool installProgramHandler()
{
    setenv (crashHandlerSwitchVariable, "", 1);
    return installCrashHandler (countingProgramHandler);
}

/** Another process sends the signal to this one; waits for it. */
void sendFromAnotherProcess (int signal)
{
    const auto self = getpid();
    const auto child = fork();

    if (child == 0)
    {
        kill (self, signal);
        _exit (0);
    }

    while (waitpid (child, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}

sigjmp_buf recoveryPoint;
volatile sig_atomic_t hostHandlerRuns = 0;

/** A host's handler that recovers: back to where the host called the code that faulted. */
void recoveringHostAction (int, siginfo_t*, void*)
{
    ++hostHandlerRuns;
    siglongjmp (recoveryPoint, 1);
}

/** Runs fault() where recoveringHostAction jumps back to; true when it did. */
bool recovers (void (*fault)())
{
    if (sigsetjmp (recoveryPoint, 1) == 0)
    {
        fault();
        return false;
    }

    return true;
}

//==============================================================================
// The cases: each answers what went wrong, or nullptr.

void* overflowOnASignalStack (void* recovered)
{
    std::vector<char> stack (64 * 1024);
    stack_t signalStack = {}, before = {};
    signalStack.ss_sp = stack.data();
    signalStack.ss_size = stack.size();
    sigaltstack (&signalStack, &before);
    *static_cast<bool*> (recovered) = recovers ([] { fixtures::recurseWithoutEnd(); });

    // The thread's signal stack as it was (a sanitizer's runtime gives each thread its own, and
    // takes it back as the thread ends).
    sigaltstack (&before, nullptr);
    return nullptr;
}

const char* aStackOverflowReachesTheHostsHandlerOnItsSignalStack()
{
    installHostAction (SIGSEGV, recoveringHostAction, SA_ONSTACK);

    if (! installProgramHandler())
        return "no program handler";

    bool recovered = false;
    pthread_t thread;
    pthread_create (&thread, nullptr, overflowOnASignalStack, &recovered);
    pthread_join (thread, nullptr);
    return recovered && hostHandlerRuns == 1 ? nullptr : "the host's handler did not recover the thread";
}

jmp_buf probeJump;
volatile sig_atomic_t segvBlockedInProbe = -1, usr1BlockedInProbe = -1;

/** A runtime's memory probe handler (SA_NODEFER, SIGUSR1 masked): back with longjmp(), which
    leaves the mask the kernel set for the handler. */
void probeHostAction (int, siginfo_t*, void*)
{
    if (segvBlockedInProbe < 0)
    {
        segvBlockedInProbe = isBlocked (SIGSEGV) ? 1 : 0;
        usr1BlockedInProbe = isBlocked (SIGUSR1) ? 1 : 0;
    }

    longjmp (probeJump, 1);
}

/** A SIGSEGV another process sends, which is nobody's fault: the host's to handle. */
void sendSegvFromAnotherProcess()
{
    sendFromAnotherProcess (SIGSEGV);
    usleep (100 * 1000); // time for the signal on its way
}

const char* memoryProbesComeBackEveryTimeWithTheHostsMask()
{
    installHostAction (SIGSEGV, probeHostAction, SA_NODEFER, true);

    if (! installProgramHandler())
        return "no program handler";

    // The probes: SIGSEGV sent, the program's own fault, sent again.
    void (*const probes[])() = { sendSegvFromAnotherProcess, writeNowhere, sendSegvFromAnotherProcess };
    volatile int recovered = 0;

    for (auto* probe : probes)
    {
        if (setjmp (probeJump) == 0)
            probe();
        else
            ++recovered;
    }

    if (recovered != 3)
        return "fewer than 3 probes came back";

    if (segvBlockedInProbe != 0 || usr1BlockedInProbe != 1)
        return "inside the host's handler SIGSEGV was blocked or SIGUSR1 was not";

    if (isBlocked (SIGSEGV) || ! isBlocked (SIGUSR1))
        return "after the probes SIGSEGV was blocked or SIGUSR1 was not";

    return reports == 1 ? nullptr : "the program's own fault was not reported once";
}

const char* signalsSentWhileIgnoredStayIgnored()
{
    installHostAction (SIGABRT, nullptr, 0);
    installHostAction (SIGSEGV, nullptr, 0);
    installHostAction (SIGBUS, nullptr, 0);

    if (! installProgramHandler())
        return "no program handler";

    kill (getpid(), SIGABRT);
    raise (SIGABRT);
    sendFromAnotherProcess (SIGABRT);
    sendFromAnotherProcess (SIGSEGV);
    sendFromAnotherProcess (SIGBUS);
    usleep (100 * 1000);
    return nullptr;
}

void returningHostAction (int, siginfo_t*, void*)
{
}

/** Reads a pipe while another process sends SIGABRT: answers whether the read went on. */
const char* aSystemCallTheHostsHandlerRestartsGoesOn()
{
    installHostAction (SIGABRT, returningHostAction, SA_RESTART);

    if (! installProgramHandler())
        return "no program handler";

    int ends[2];

    if (pipe (ends) != 0)
        return "no pipe";

    const auto self = getpid();
    const auto child = fork();

    if (child == 0)
    {
        usleep (200 * 1000);
        kill (self, SIGABRT);
        usleep (200 * 1000);
        const char byte = 1;
        _exit (write (ends[1], &byte, 1) == 1 ? 0 : 1);
    }

    char byte = 0;
    const auto got = read (ends[0], &byte, 1);
    waitpid (child, nullptr, 0);
    return got == 1 ? nullptr : "the read was interrupted";
}

const char* aHandlerTheKernelResetsLeavesTheSystemsActionAndTheProgramsGoesInAgain()
{
    installHostAction (SIGSEGV, recoveringHostAction, (int) SA_RESETHAND);

    if (! installProgramHandler())
        return "no program handler";

    if (! recovers (sendSegvFromAnotherProcess))
        return "the host's handler did not recover";

    if (actionOf (SIGSEGV) != nullptr)
        return "the handler that ran is still in front, not the system's action";

    // A new instance puts the program's handler in front of the system's action again, and the
    // last one takes it out again.
    installCrashHandler (countingProgramHandler);

    if (actionOf (SIGSEGV) == nullptr)
        return "the program's handler did not go in again";

    removeCrashHandler();
    return actionOf (SIGSEGV) == nullptr ? nullptr : "the program's handler stayed";
}

struct sigaction foundByLater = {};
volatile sig_atomic_t laterActionRuns = 0;

/** Another library's action, installed after the program's: hands each signal on to what it found. */
void chainingLaterAction (int signal, siginfo_t* info, void* context)
{
    ++laterActionRuns;
    foundByLater.sa_sigaction (signal, info, context);
}

const char* aLaterActionKeepsItsPlaceAfterTheProgramsOwnFault()
{
    installHostAction (SIGSEGV, recoveringHostAction, 0);

    if (! installProgramHandler())
        return "no program handler";

    install (SIGSEGV, chainingLaterAction, &foundByLater);

    for (int fault = 1; fault <= 2; ++fault)
    {
        if (! recovers (writeNowhere))
            return "the host's handler did not recover";

        if (actionOf (SIGSEGV) != chainingLaterAction)
            return "the later action lost its place in front";

        if (laterActionRuns != fault || hostHandlerRuns != fault)
            return "the fault did not go through the later action to the host's";
    }

    return reports == 1 ? nullptr : "the program's own fault was not reported once";
}

/** Runs a case and ends the process: 0 when nothing went wrong, else 1 with what went wrong. */
[[noreturn]] void runCase (const char* (*check)())
{
    if (const char* wrong = check())
    {
        std::fprintf (stderr, "%s\n", wrong);
        std::_Exit (1);
    }

    std::_Exit (0);
}
} // namespace

TEST (CrashHandlerFaults, TheHostsActionsTakeTheirSignalsAsTheKernelWouldHaveDeliveredThem)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const struct
    {
        const char* label;
        const char* (*check)();
    } cases[] = {
        { "a stack overflow on a thread with a signal stack", aStackOverflowReachesTheHostsHandlerOnItsSignalStack },
        { "memory probes with SA_NODEFER and longjmp()", memoryProbesComeBackEveryTimeWithTheHostsMask },
        { "signals sent while ignored", signalsSentWhileIgnoredStayIgnored },
        { "a read across a handler with SA_RESTART", aSystemCallTheHostsHandlerRestartsGoesOn },
        { "a handler with SA_RESETHAND", aHandlerTheKernelResetsLeavesTheSystemsActionAndTheProgramsGoesInAgain },
        { "a later chaining action in front", aLaterActionKeepsItsPlaceAfterTheProgramsOwnFault },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EXIT (runCase (c.check), ::testing::ExitedWithCode (0), "");
    }
}

TEST (CrashHandlerFaults, AFaultWhileItsSignalIsIgnoredStillEndsTheProcess)
{
    // The kernel forces a fault on the thread whether or not it is ignored, as without the program.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            installHostAction (SIGSEGV, nullptr, 0);
            installProgramHandler();
            writeNowhere();
        },
        ::testing::KilledBySignal (SIGSEGV), "");
}
} // namespace deliveredAsByTheKernel
