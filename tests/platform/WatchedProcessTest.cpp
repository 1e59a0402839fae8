// A child process's end as the parent learns it: its exit code, or the signal that ended it (a
// crash told apart from an exit with code 0), without any wait while it runs, and a kill that
// collects it. Children are shell commands.

#include "platform/WatchedProcess.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
juce::StringArray shell (const juce::String& command)
{
    return { "/bin/sh", "-c", command };
}
} // namespace

TEST (WatchedProcess, TellsAnExitFromTheSignalThatEndedAChild)
{
    const struct
    {
        const char* command;
        WatchedProcess::State end;
        int code; // the exit code, or the signal
        const char* signal;
    } cases[] = {
        { "exit 0", WatchedProcess::State::exited, 0, "" },
        { "exit 3", WatchedProcess::State::exited, 3, "" },
        { "kill -SEGV $$", WatchedProcess::State::signalled, SIGSEGV, "SIGSEGV" },
        { "kill -ABRT $$", WatchedProcess::State::signalled, SIGABRT, "SIGABRT" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        WatchedProcess child;
        ASSERT_TRUE (child.start (shell (c.command)));
        EXPECT_EQ (child.waitFor (30000), c.end);
        EXPECT_EQ (c.end == WatchedProcess::State::exited ? child.getExitCode() : child.getSignal(), c.code);

        if (c.end == WatchedProcess::State::signalled)
            EXPECT_EQ (WatchedProcess::describeSignal (child.getSignal()), c.signal);
    }
}

TEST (WatchedProcess, PollWaitsForNothingAndAKillCollectsTheChild)
{
    WatchedProcess child;
    ASSERT_TRUE (child.start (shell ("exec sleep 60")));

    // Looked at while it runs: running, each time, however often.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (child.poll(), WatchedProcess::State::running);

    child.kill();
    EXPECT_EQ (child.getState(), WatchedProcess::State::signalled);
    EXPECT_EQ (child.getSignal(), SIGKILL);
    EXPECT_EQ (child.poll(), WatchedProcess::State::signalled) << "collected: it stays ended";
}

TEST (WatchedProcess, AStartThatCannotRunStartsNothing)
{
    WatchedProcess missing;
    EXPECT_FALSE (missing.start ({ "/nonexistent/program" }));
    EXPECT_EQ (missing.getState(), WatchedProcess::State::notStarted);

    WatchedProcess relative;
    EXPECT_FALSE (relative.start ({ "sh", "-c", "exit 0" })) << "only an absolute path is started";

    WatchedProcess none;
    EXPECT_FALSE (none.start ({}));

    // A second start while the first child runs is refused; the first is killed with the object.
    WatchedProcess running;
    ASSERT_TRUE (running.start (shell ("exec sleep 60")));
    EXPECT_FALSE (running.start (shell ("exit 0")));
}

TEST (WatchedProcess, TheChildReadsNothingAndWritesNowhereButItsFiles)
{
    // Its standard streams are /dev/null: a child that reads its input ends at once, and what it
    // prints goes nowhere.
    const auto folder = juce::File::createTempFile ("pelvanore-watched");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("read.txt");

    WatchedProcess child;
    ASSERT_TRUE (child.start (shell ("cat > " + file.getFullPathName().quoted ('\'') + "; echo printed")));
    EXPECT_EQ (child.waitFor (30000), WatchedProcess::State::exited);
    EXPECT_EQ (child.getExitCode(), 0);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
    folder.deleteRecursively();
}
