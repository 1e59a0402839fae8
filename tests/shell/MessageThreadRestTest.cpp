// The message thread's rest on a loop run as a plug-in wrapper runs its own message thread (a turn
// delivers what is ready, a turn that finds nothing sleeps a millisecond): at rest the loop waits
// instead of turning a thousand times a second; bursts of a thousand messages posted from
// another thread are delivered without any rest waiting out its time while messages are queued
// (JUCE's queue marks only the first hundred-odd on its socket); while a window is open (a hosted
// plug-in's editor, whose own descriptors the loop serves) the rest stays aside and the window's
// descriptors are served by the loop alone, and once it closes the rest comes back. And the
// message queue's descriptor that the rest waits on is the one a post writes to.

#include "shell/MessageThreadRest.h"
#include "shell/MessageQueueDescriptor.h"

#include "support/GuiEnvironment.h"
#include "support/MessagePump.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
/** The loop of a plug-in wrapper's own message thread, as JUCE runs it while no host drives the
    loop: each turn delivers what is ready, and a turn that finds nothing sleeps a millisecond.
    While it runs, it is the message thread; the test's thread is again when it stops. */
class WrapperMessageThread : public juce::Thread
{
public:
    WrapperMessageThread()
        : juce::Thread ("wrapper message thread")
    {
        startThread();
        started.wait (10000);
    }

    ~WrapperMessageThread() override
    {
        stopThread (10000);
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
        {
            ++turns;

            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
    }

    std::atomic<int> turns { 0 };

private:
    juce::WaitableEvent started;
};

/** Waits (on the test's thread, which is not the message thread) until the condition holds or
    ten seconds pass. */
bool waitUntil (const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** The rest on a wrapper's message thread, made there and deleted there. */
class RestingLoop
{
public:
    RestingLoop()
    {
        juce::MessageManager::getInstance()->callFunctionOnMessageThread (
            [] (void* self) -> void* {
                static_cast<RestingLoop*> (self)->rest = std::make_unique<MessageThreadRest>();
                return nullptr;
            },
            this);
    }

    ~RestingLoop()
    {
        juce::MessageManager::getInstance()->callFunctionOnMessageThread (
            [] (void* self) -> void* {
                static_cast<RestingLoop*> (self)->rest.reset();
                return nullptr;
            },
            this);
    }

    /** Waits until the loop rests: a rest has run and the loop has not turned for a while. */
    bool settle() const
    {
        return waitUntil ([&] {
            return rest->getRestCount() > 0 && rest->drivesIdleBeats()
                   && turnsOver (std::chrono::milliseconds (50)) == 0;
        });
    }

    /** How often the loop turns over the span. */
    int turnsOver (std::chrono::milliseconds span) const
    {
        const int before = thread.turns.load();
        std::this_thread::sleep_for (span);
        return thread.turns.load() - before;
    }

    WrapperMessageThread thread;
    std::unique_ptr<MessageThreadRest> rest;
};

/** A descriptor someone else registered with the loop, as a hosted plug-in's editor does with its
    own message queue: one end of a socket pair whose callback reads what the other end wrote. */
class ForeignDescriptor
{
public:
    ForeignDescriptor()
    {
        socketpair (AF_UNIX, SOCK_STREAM, 0, ends);
        juce::LinuxEventLoop::registerFdCallback (ends[1], [this] (int fd) {
            char byte = 0;
            if (read (fd, &byte, 1) == 1)
                ++served;
        });
    }

    ~ForeignDescriptor()
    {
        juce::LinuxEventLoop::unregisterFdCallback (ends[1]);
        close (ends[0]);
        close (ends[1]);
    }

    /** Writes a byte and waits until the loop has served it; how long that took. */
    std::chrono::microseconds poke()
    {
        const int before = served.load();
        const auto start = std::chrono::steady_clock::now();
        const char byte = 1;
        [[maybe_unused]] const auto written = write (ends[0], &byte, 1);
        waitUntil ([&] { return served.load() > before; });
        return std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - start);
    }

    std::atomic<int> served { 0 };

private:
    int ends[2] = { -1, -1 };
};

int unreadBytes (int fd)
{
    int count = -1;
    ioctl (fd, FIONREAD, &count);
    return count;
}

class MessageQueueDescriptorTest : public GuiTest
{
};

class MessageThreadRestTest : public GuiTest
{
};

class MessageThreadRestWindowTest : public fixtures::StyledDisplayTest
{
};
} // namespace

TEST_F (MessageQueueDescriptorTest, IsTheSocketAPostWritesToUnlessTheQueueIsTooLongToTell)
{
    fixtures::deliverQueuedMessages();
    const int fd = MessageQueueDescriptor::find();
    ASSERT_GE (fd, 0);
    const int withProbe = unreadBytes (fd);
    EXPECT_GE (withProbe, 1) << "the probe's own message";

    juce::MessageManager::callAsync ([] {});
    EXPECT_GT (unreadBytes (fd), withProbe);

    EXPECT_TRUE (fixtures::pumpMessagesUntil ([fd] { return unreadBytes (fd) == 0; }))
        << "delivered messages take their bytes";
    EXPECT_EQ (MessageQueueDescriptor::find(), fd) << "found again";

    // A queue longer than its socket marks: a post writes nothing more, and nothing can be told.
    for (int i = 0; i < 300; ++i)
        juce::MessageManager::callAsync ([] {});

    EXPECT_EQ (MessageQueueDescriptor::find(), -1);
    fixtures::deliverQueuedMessages();
}

TEST_F (MessageThreadRestTest, LetsTheLoopWaitInsteadOfTurningEveryMillisecond)
{
    RestingLoop loop;
    ASSERT_TRUE (loop.settle());

    // JUCE's loop alone turns about a thousand times a second.
    EXPECT_LT (loop.turnsOver (std::chrono::milliseconds (500)), 50);
    EXPECT_TRUE (loop.rest->drivesIdleBeats());

    // A message posted from another thread ends the wait and is delivered.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    EXPECT_TRUE (waitUntil ([&] { return delivered->load(); }));
}

TEST_F (MessageThreadRestTest, LetsBurstsOfThousandsOfMessagesThroughWithoutWaitingOutARest)
{
    // Thirty thousand messages from another thread, in rounds of a thousand (more than the queue's
    // socket marks) a few milliseconds apart, so that rounds meet the loop at every point of its
    // turn, a rest's among them: each round is delivered before the next is posted.
    constexpr int rounds = 30;
    constexpr int perRound = 1000;
    RestingLoop loop;
    ASSERT_TRUE (loop.settle());

    auto delivered = std::make_shared<std::atomic<int>> (0);
    const int quietBefore = loop.rest->getQuietRestCount();
    std::chrono::milliseconds slowestRound { 0 };

    for (int round = 0; round < rounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < perRound; ++i)
            juce::MessageManager::callAsync ([delivered] { ++*delivered; });

        const int expected = (round + 1) * perRound;
        ASSERT_TRUE (waitUntil ([&] { return delivered->load() == expected; }))
            << delivered->load() << " of " << expected << " delivered";

        slowestRound =
            std::max (slowestRound,
                      std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start));
        std::this_thread::sleep_for (std::chrono::milliseconds (round % 5));
    }

    RecordProperty ("slowestRoundMilliseconds", (int) slowestRound.count());
    EXPECT_EQ (loop.rest->getQuietRestCount(), quietBefore)
        << "a rest waited out its time with messages queued; the slowest round took " << slowestRound.count() << " ms";
}

TEST_F (MessageThreadRestWindowTest, StaysAsideWhileAWindowIsOpenAndComesBackAfter)
{
    RestingLoop loop;
    ASSERT_TRUE (loop.settle());

    // A hosted plug-in's editor: a window, and its own queue registered with the loop.
    std::unique_ptr<juce::Component> window;
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* target) -> void* {
            auto& w = *static_cast<std::unique_ptr<juce::Component>*> (target);
            w = std::make_unique<juce::Component>();
            w->setBounds (10, 10, 100, 100);
            w->addToDesktop (0);
            w->setVisible (true);
            return nullptr;
        },
        &window);
    auto foreign = std::make_unique<ForeignDescriptor>();

    // Aside: the loop serves the editor's descriptor as it does without the rest, and no rest
    // runs (one in progress when the window opened may end).
    const int restsBefore = loop.rest->getRestCount();
    std::chrono::microseconds slowest { 0 };

    for (int i = 0; i < 50; ++i)
    {
        slowest = std::max (slowest, foreign->poke());
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    EXPECT_EQ (foreign->served.load(), 50);
    EXPECT_LE (loop.rest->getRestCount() - restsBefore, 1) << "rests ran while a window was open";
    EXPECT_FALSE (loop.rest->drivesIdleBeats());
    RecordProperty ("slowestServiceMicroseconds", (int) slowest.count());

    // The window closes: the rest comes back.
    foreign.reset();
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* target) -> void* {
            static_cast<std::unique_ptr<juce::Component>*> (target)->reset();
            return nullptr;
        },
        &window);

    EXPECT_TRUE (loop.settle());
    EXPECT_LT (loop.turnsOver (std::chrono::milliseconds (500)), 50);
}
