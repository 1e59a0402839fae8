// The plug-in's place among the process's handlers of libX11: what is not its own goes to the
// handler it replaced; it hands the front back when it stands there, and otherwise stays, passing
// everything on; installed again in front of a handler that calls it, it answers from the place the
// call came through, so no call goes round for ever. The process's handler slot is a variable here
// (the handlers take a connection number for a connection).

#include "shell/XHandlerChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Handler = int (*) (int connection);

constexpr int pluginConnection = 1;
constexpr int hostConnection = 2;

Handler front = nullptr;                     // the process's handler
thread_local std::vector<const char*> calls; // which handlers an error went through, in order
XHandlerChain<Handler>* chain = nullptr;     // the plug-in's chain under test
Handler laterFound = nullptr;                // what the later plug-in's handler replaced

Handler setHandler (Handler handler)
{
    return std::exchange (front, handler);
}

/** The host's toolkit's handler, installed first. */
int hostHandler (int)
{
    calls.push_back ("host");
    return 1;
}

/** The plug-in's handler: its own connection's errors go no further. */
int pluginHandler (int connection)
{
    calls.push_back ("plugin");
    return connection == pluginConnection ? 0 : chain->passOn (connection);
}

/** Another plug-in's handler, installed later, which hands everything to what it found. */
int laterHandler (int connection)
{
    calls.push_back ("later");
    return laterFound (connection);
}

void installLater()
{
    laterFound = setHandler (laterHandler);
}

/** The host's handler, which on one connection waits until told to go on. */
constexpr int waitingConnection = 3;
std::atomic<bool> hostEntered { false }, hostMayReturn { false };

int waitingHostHandler (int connection)
{
    calls.push_back ("host");

    if (connection == waitingConnection)
    {
        hostEntered = true;

        while (! hostMayReturn)
            std::this_thread::yield();
    }

    return 1;
}

/** The host's handler, which waits on one connection until every thread is inside it (or has
    left the chain without reaching it). */
std::atomic<int> hostsInside { 0 }, threadsPassedBy { 0 };
int hostsExpected = 0;

int gatheringHostHandler (int connection)
{
    calls.push_back ("host");

    if (connection == waitingConnection)
    {
        ++hostsInside;

        while (hostsInside.load() + threadsPassedBy.load() < hostsExpected)
            std::this_thread::yield();
    }

    return 1;
}

/** The host's handler, which jumps back to where the host asked on one connection (as a toolkit's
    error trap may). */
constexpr int jumpingConnection = 4;
std::jmp_buf hostsJump;

int jumpingHostHandler (int connection)
{
    calls.push_back ("host");

    if (connection == jumpingConnection)
        std::longjmp (hostsJump, 1);

    return 1;
}

/** A handler that calls whatever stands in front again, as a careless one might. */
int loopingHandler (int connection)
{
    calls.push_back ("looping");
    return front (connection);
}

/** Which handlers an error of this connection goes through, from the front, and its answer. */
std::pair<std::vector<const char*>, int> errorOn (int connection)
{
    calls.clear();
    const int answer = front (connection);
    return { calls, answer };
}

using Calls = std::vector<const char*>;
} // namespace

class XHandlerChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        front = hostHandler;
        chain = &plugin;
    }

    void TearDown() override { chain = nullptr; }

    XHandlerChain<Handler> plugin;
};

TEST_F (XHandlerChainTest, KeepsItsOwnConnectionsErrorsAndHandsEveryOtherToTheHandlerItReplaced)
{
    plugin.install (setHandler, pluginHandler);
    EXPECT_EQ (front, pluginHandler);

    EXPECT_EQ (errorOn (pluginConnection), std::make_pair (Calls { "plugin" }, 0));
    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "plugin", "host" }, 1));

    plugin.remove (setHandler, pluginHandler);
    EXPECT_EQ (front, hostHandler) << "the host's handler is not back in front";
    EXPECT_EQ (plugin.getNumPlaces(), 0);
}

TEST_F (XHandlerChainTest, StaysAndPassesEverythingOnWhenALaterHandlerStandsInFrontOfIt)
{
    plugin.install (setHandler, pluginHandler);
    installLater();

    plugin.remove (setHandler, pluginHandler);
    EXPECT_EQ (front, laterHandler) << "the later handler lost its place";
    EXPECT_EQ (plugin.getNumPlaces(), 1);

    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "later", "plugin", "host" }, 1));
}

TEST_F (XHandlerChainTest, InstalledAgainInFrontOfAHandlerThatCallsItItAnswersFromEachPlace)
{
    plugin.install (setHandler, pluginHandler);
    installLater();
    plugin.install (setHandler, pluginHandler); // an editor opens: the plug-in's goes in front again
    EXPECT_EQ (front, pluginHandler);
    EXPECT_EQ (plugin.getNumPlaces(), 2);

    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "plugin", "later", "plugin", "host" }, 1));
    EXPECT_EQ (errorOn (pluginConnection), std::make_pair (Calls { "plugin" }, 0));

    // Installing once more while in front changes nothing.
    plugin.install (setHandler, pluginHandler);
    EXPECT_EQ (plugin.getNumPlaces(), 2);

    plugin.remove (setHandler, pluginHandler);
    EXPECT_EQ (front, laterHandler);
    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "later", "plugin", "host" }, 1));
}

TEST_F (XHandlerChainTest, ACallThatComesBackMoreOftenThanItHasPlacesEnds)
{
    front = loopingHandler;
    plugin.install (setHandler, pluginHandler);

    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "plugin", "looping", "plugin" }, 0));
}

TEST_F (XHandlerChainTest, PastItsLastPlaceItStillGoesInFrontAndHandsOnToWhatItFound)
{
    for (int i = 0; i < XHandlerChain<Handler>::maxPlaces; ++i)
    {
        plugin.install (setHandler, pluginHandler);
        installLater();
    }

    ASSERT_EQ (plugin.getNumPlaces(), XHandlerChain<Handler>::maxPlaces);
    front = hostHandler; // the later handlers went, without a word
    plugin.install (setHandler, pluginHandler);

    EXPECT_EQ (front, pluginHandler);
    EXPECT_EQ (plugin.getNumPlaces(), XHandlerChain<Handler>::maxPlaces);
    EXPECT_EQ (errorOn (pluginConnection), std::make_pair (Calls { "plugin" }, 0));
    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "plugin", "host" }, 1));
}

TEST_F (XHandlerChainTest, AnErrorOnOneThreadGoesThroughTheWholeChainWhileAnotherThreadIsInsideIt)
{
    front = waitingHostHandler;
    plugin.install (setHandler, pluginHandler);
    installLater();
    plugin.install (setHandler, pluginHandler);

    hostEntered = false;
    hostMayReturn = false;
    std::pair<Calls, int> first;
    std::thread waiting ([&] { first = errorOn (waitingConnection); });

    while (! hostEntered)
        std::this_thread::yield();

    // The first thread is in the host's handler, two calls of the plug-in's deep.
    const auto second = errorOn (hostConnection);
    hostMayReturn = true;
    waiting.join();

    const Calls wholeChain { "plugin", "later", "plugin", "host" };
    EXPECT_EQ (second, std::make_pair (wholeChain, 1));
    EXPECT_EQ (first, std::make_pair (wholeChain, 1));

    // Both threads gave their turns back: a later error starts at the front again.
    EXPECT_EQ (errorOn (hostConnection), std::make_pair (wholeChain, 1));
}

TEST_F (XHandlerChainTest, TakenOutFromTheFrontWhileALaterHandlerStandsBehindItStaysAndEndsAtTheHostsHandler)
{
    // The host's handler, the plug-in's, another library's that hands on, the plug-in's again (an
    // editor opened); the plug-in goes.
    plugin.install (setHandler, pluginHandler);
    installLater();
    plugin.install (setHandler, pluginHandler);

    EXPECT_FALSE (plugin.remove (setHandler, pluginHandler)) << "the later handler still calls the plug-in's";
    EXPECT_EQ (front, laterHandler);
    EXPECT_EQ (plugin.getNumPlaces(), 1);
    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "later", "plugin", "host" }, 1));

    // Alone in front, it goes cleanly.
    XHandlerChain<Handler> alone;
    chain = &alone;
    front = hostHandler;
    alone.install (setHandler, pluginHandler);
    EXPECT_TRUE (alone.remove (setHandler, pluginHandler));
    EXPECT_EQ (front, hostHandler);
}

TEST_F (XHandlerChainTest, AStepBackGivesTheFrontBackOnlyWhenItTookIt)
{
    plugin.install (setHandler, pluginHandler);
    EXPECT_FALSE (plugin.install (setHandler, pluginHandler)) << "in front already: no new place";
    installLater();
    EXPECT_TRUE (plugin.install (setHandler, pluginHandler));

    EXPECT_TRUE (plugin.stepBack (setHandler, pluginHandler));
    EXPECT_EQ (front, laterHandler);
    EXPECT_EQ (plugin.getNumPlaces(), 1);

    EXPECT_FALSE (plugin.stepBack (setHandler, pluginHandler)) << "another stands in front";
    EXPECT_EQ (front, laterHandler);
}

TEST_F (XHandlerChainTest, MoreThreadsInsideTheChainThanItTellsApartStillReachTheHostsHandler)
{
    front = gatheringHostHandler;
    plugin.install (setHandler, pluginHandler);

    constexpr int threads = XHandlerChain<Handler>::maxThreads + 8;
    hostsInside = 0;
    threadsPassedBy = 0;
    hostsExpected = threads;
    std::vector<std::pair<Calls, int>> answers (threads);
    std::vector<std::thread> running;

    for (int t = 0; t < threads; ++t)
        running.emplace_back ([&answers, t] {
            answers[(size_t) t] = errorOn (waitingConnection);

            if (answers[(size_t) t].second != 1)
                ++threadsPassedBy;
        });

    for (auto& thread : running)
        thread.join();

    for (const auto& answer : answers)
        EXPECT_EQ (answer, std::make_pair (Calls { "plugin", "host" }, 1));

    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "plugin", "host" }, 1));
}

TEST_F (XHandlerChainTest, AHandlerThatJumpsOutOfTheChainLeavesNoTurnBehind)
{
    front = jumpingHostHandler;
    plugin.install (setHandler, pluginHandler);
    installLater();
    plugin.install (setHandler, pluginHandler);

    for (int jump = 0; jump < 3; ++jump)
    {
        calls.clear();

        if (setjmp (hostsJump) == 0)
            front (jumpingConnection);

        EXPECT_EQ (calls, (Calls { "plugin", "later", "plugin", "host" }));
    }

    EXPECT_EQ (errorOn (hostConnection), std::make_pair (Calls { "plugin", "later", "plugin", "host" }, 1));
}
