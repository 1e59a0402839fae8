#pragma once

// A main window of fakes that checks for updates against the loopback server: the server's
// address is the window's update override (the environment variable, for the window's life),
// a recording download collaborator (FakeDownloads) is lent to the context, and the update
// checker thread is the real one. Each window made is a plug-in run of its own, with an update
// check of its own (kept until the fixture goes, after the windows). Helpers wait, bounded, for a
// run or a download to end; every timer is driven by the test.
//
// Message thread only (the test's thread), apart from the server's and the checker's threads.

#include "online/TarvexClient.h"
#include "online/UpdateCheckerThread.h"
#include "support/FakeDownloads.h"
#include "support/LoopbackServer.h"
#include "support/UiContextFixture.h"
#include "ui/main/CorvUpdateChecker.h"
#include "ui/main/MainComponent.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace fixtures
{
class UpdateWindowFixture : public UiContextFixture
{
protected:
    static constexpr int endWaitMs = 20000; // a bound for a loopback run, never reached

    UpdateWindowFixture()
    {
        style.fillPalette();
        context.setDownloads (&downloads);
        ::setenv (UpdateEndpoints::overrideVariable, server.getBaseUrl().toRawUTF8(), 1);
    }

    ~UpdateWindowFixture() override
    {
        ::unsetenv (UpdateEndpoints::overrideVariable);
        ::unsetenv (UpdateEndpoints::offeredBankVariable);
    }

    /** A window over the fakes with the terms accepted, its timer stopped, in a run of its own
        whose update check uses the thread (none without one). */
    std::unique_ptr<MainComponent> makeWindow (UpdateCheckerThread* thread)
    {
        fakes.session.acceptTerms();
        return makeWindowOfTheRun (thread != nullptr ? makeRun (*thread) : nullptr);
    }

    /** A new run's update check with the thread. */
    CorvUpdateChecker* makeRun (UpdateCheckerThread& thread)
    {
        runs.push_back (std::make_unique<CorvUpdateChecker> (thread, context));
        return runs.back().get();
    }

    /** A window of a run made already (another editor opening in the same run). */
    std::unique_ptr<MainComponent> makeWindowOfTheRun (CorvUpdateChecker* run)
    {
        fakes.session.acceptTerms();
        auto window = std::make_unique<MainComponent> (context, std::vector<PageRecord> {}, run);
        window->setSize (1000, 667);
        return window;
    }

    /** Waits, bounded, until the run has ended. */
    static bool waitUntilFinished (const UpdateCheckerThread& thread)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + endWaitMs;

        while (! thread.isFinished())
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    /** Waits, bounded, until the client's request has ended, then runs its reply timer once. */
    static bool finishRequest (TarvexClient& client)
    {
        auto* request = client.getCurrentRequest();

        if (request == nullptr || ! request->waitUntilEnded (endWaitMs))
            return false;

        client.handleReplyTimer();
        return client.isIdle();
    }

    /** The lines of the session's log that start with the text. */
    juce::StringArray logLinesStartingWith (const juce::String& start) const
    {
        juce::StringArray lines;

        for (const auto& line : fakes.session.log)
            if (line.startsWith (start))
                lines.add (line);

        return lines;
    }

    LoopbackServer server;
    FakeDownloads downloads;
    UpdateCheckerThread thread { "Dunmerro" };
    std::vector<std::unique_ptr<CorvUpdateChecker>> runs;
};
} // namespace fixtures
