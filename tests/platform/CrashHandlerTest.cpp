// The crash handler's place among the process's signal actions: it puts back what it replaced when
// it goes, and where a later action stands in front of it (one that may hand signals on to it) it
// stays where it is, and is never installed again in front of that action.

#include "platform/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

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
