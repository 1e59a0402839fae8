#include "shell/MessageThreadRest.h"

#include "shell/MessageQueueDescriptor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <poll.h>
 #include <sys/eventfd.h>
 #include <unistd.h>

 #include <cstdint>
 #include <iterator>
#endif

//==============================================================================
/** What the loop's callback shares with the owner: the loop may hold the callback for the rest of
    its turn after the owner has gone, so the callback holds this, not the owner. */
struct MessageThreadRest::State : public juce::ReferenceCountedObject
#if JUCE_LINUX
    ,
                                  private juce::Thread::Listener
#endif
{
    explicit State (MessageThreadRest& ownerToUse)
        : owner (&ownerToUse)
    {
#if JUCE_LINUX
        wakeFd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
    }

    ~State() override
    {
#if JUCE_LINUX
        if (wakeFd >= 0)
            close (wakeFd);
#endif
    }

    /** The loop hands the thread to the rest on its next turn, and a waiting rest returns. Any
        thread. */
    void wake()
    {
#if JUCE_LINUX
        if (wakeFd >= 0)
        {
            const uint64_t one = 1;
            [[maybe_unused]] const auto written = write (wakeFd, &one, sizeof (one));
        }
#endif
    }

    /** Joins the loop that runs now (if any): the rest becomes the callback of the wake descriptor. */
    void join();

    /** Leaves the loop it joined, if that loop still runs. */
    void leave();

    /** The loop's turn for the rest. The message thread, or a host's thread driving the loop. */
    void rest();

#if JUCE_LINUX
    /** The thread was asked to stop: a waiting rest returns. */
    void exitSignalSent() override
    {
        wake();
    }

    enum class Wait
    {
        busy,  // something was waiting already
        woken, // something arrived
        quiet  // the time passed with nothing to deliver
    };

    /** Waits on the wake descriptor and the message queue until either is readable or timeoutMs
        passes. */
    Wait waitForMessages (int timeoutMs);

    /** Whether the message queue's descriptor is known: found again when a rest follows a time
        aside (the loop may have been replaced meanwhile). */
    bool findMessageQueue();

    void drainWakeFd()
    {
        uint64_t count = 0;
        while (read (wakeFd, &count, sizeof (count)) > 0)
        {
        }
    }

    int wakeFd = -1;
    int queueFd = -1;        // message thread; -1 while unknown
    bool resting = false;    // message thread: the rests follow one another, nothing stepped aside since
    bool inRest = false;     // message thread: a rest is running (a beat may arm the next one)
    int busyRestsInARow = 0; // message thread
#endif

    /** Gives the heartbeats' idle beats that are due; answers how long the rest may wait. */
    int beatHeartbeats();

    /** The rests no longer run on the plug-in's own thread: the heartbeats' timers beat again. */
    void stopDrivingBeats();

    MessageThreadRest* owner;                   // null once the owner is gone; written while the message thread is held
    juce::MessageManager* joinedLoop = nullptr; // the manager whose loop holds the callback (message thread)
    juce::Array<ControllerHeartbeat*> heartbeats; // message thread
    std::atomic<bool> drivingBeats { false };
    std::atomic<bool> retired { false };
    std::atomic<int> rests { 0 };
    std::atomic<int> quietRests { 0 };
};

void MessageThreadRest::State::join()
{
#if JUCE_LINUX
    joinedLoop = juce::MessageManager::getInstanceWithoutCreating();

    if (wakeFd < 0 || joinedLoop == nullptr)
        return;

    juce::LinuxEventLoop::registerFdCallback (
        wakeFd, [self = juce::ReferenceCountedObjectPtr<State> (this)] (int) { self->rest(); });
    wake();
#endif
}

void MessageThreadRest::State::leave()
{
#if JUCE_LINUX
    if (wakeFd >= 0 && joinedLoop != nullptr && joinedLoop == juce::MessageManager::getInstanceWithoutCreating())
        juce::LinuxEventLoop::unregisterFdCallback (wakeFd);

    joinedLoop = nullptr;
#endif
}

void MessageThreadRest::State::rest()
{
#if JUCE_LINUX
    drainWakeFd();

    if (retired.load() || inRest)
        return;

    const juce::ScopedValueSetter<bool> running (inRest, true);
    auto* thread = juce::Thread::getCurrentThread();
    const bool onOwnThread = thread != nullptr && juce::MessageManager::getInstance()->isThisTheMessageThread();

    if (onOwnThread && ! thread->threadShouldExit() && juce::ComponentPeer::getNumPeers() == 0 && findMessageQueue())
    {
        resting = true;
        drivingBeats = true;
        const int timeoutMs = beatHeartbeats();

        thread->addListener (this);
        const auto outcome = thread->threadShouldExit() ? Wait::busy : waitForMessages (timeoutMs);
        thread->removeListener (this);
        ++rests;

        if (outcome == Wait::quiet)
            ++quietRests;

        busyRestsInARow = outcome == Wait::busy ? busyRestsInARow + 1 : 0;

        if (busyRestsInARow <= maxBusyRestsInARow && ! thread->threadShouldExit() && ! retired.load())
        {
            // The loop delivers what arrived, then hands the thread back.
            wake();
            return;
        }

        busyRestsInARow = 0;
    }

    resting = false;
#endif

    // The loop is someone else's, has a window to serve, is stopping, or stays busy: try again
    // later.
    stopDrivingBeats();

    if (! retired.load() && owner != nullptr)
        owner->startTimer (rearmIntervalMs);
}

int MessageThreadRest::State::beatHeartbeats()
{
    int timeoutMs = restTimeoutMs;
    const auto now = juce::Time::getMillisecondCounter();

    // By index: a beat may add or remove a heartbeat.
    for (int i = 0; i < heartbeats.size(); ++i)
        timeoutMs = juce::jmin (timeoutMs, heartbeats.getUnchecked (i)->beatIfDue (now));

    return juce::jmax (0, timeoutMs);
}

void MessageThreadRest::State::stopDrivingBeats()
{
    drivingBeats = false;

    for (int i = 0; i < heartbeats.size(); ++i)
        heartbeats.getUnchecked (i)->idleDriverStopped();
}

#if JUCE_LINUX
MessageThreadRest::State::Wait MessageThreadRest::State::waitForMessages (int timeoutMs)
{
    pollfd descriptors[] = { { wakeFd, POLLIN, 0 }, { queueFd, POLLIN, 0 } };
    constexpr auto count = (nfds_t) std::size (descriptors);

    if (poll (descriptors, count, 0) > 0)
        return Wait::busy;

    return poll (descriptors, count, timeoutMs) > 0 ? Wait::woken : Wait::quiet;
}

bool MessageThreadRest::State::findMessageQueue()
{
    if (! resting)
        queueFd = MessageQueueDescriptor::find (wakeFd);

    return queueFd >= 0;
}
#endif

//==============================================================================
MessageThreadRest::MessageThreadRest()
    : state (new State (*this))
{
    state->join();
}

MessageThreadRest::~MessageThreadRest()
{
    stopTimer();
    state->drivingBeats = false;

    // A heartbeat still listed (its owner should have removed it) keeps no pointer to this rest.
    for (auto* heartbeat : state->heartbeats)
        heartbeat->setIdleDriver (nullptr);

    state->heartbeats.clear();
    state->retired = true;
    state->owner = nullptr;
    state->leave();
    state->wake();
}

int MessageThreadRest::getRestCount() const noexcept
{
    return state->rests.load();
}

int MessageThreadRest::getQuietRestCount() const noexcept
{
    return state->quietRests.load();
}

void MessageThreadRest::arm()
{
    if (! state->retired.load())
        state->wake();
}

void MessageThreadRest::addHeartbeat (ControllerHeartbeat* heartbeat)
{
    state->heartbeats.addIfNotAlreadyThere (heartbeat);
    heartbeat->setIdleDriver (this);
}

void MessageThreadRest::removeHeartbeat (ControllerHeartbeat* heartbeat)
{
    state->heartbeats.removeFirstMatchingValue (heartbeat);
    heartbeat->setIdleDriver (nullptr);
}

bool MessageThreadRest::drivesIdleBeats() const
{
    return state->drivingBeats.load();
}

void MessageThreadRest::timerCallback()
{
    stopTimer();
    arm();
}
