#include "shell/MessageThreadRest.h"

#if JUCE_LINUX
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include <poll.h>
 #include <sys/eventfd.h>
 #include <sys/socket.h>
 #include <unistd.h>

 #include <cstdint>
 #include <vector>
#endif

namespace
{
/** Rests in a row that found something waiting at once, after which the rest steps aside for the
    loop: a descriptor that stays readable, whatever its callback does, must not keep the thread
    spinning through rests. */
constexpr int maxBusyRestsInARow = 64;
} // namespace

//==============================================================================
/** What the queued rest messages share with the owner: the owner may be gone when a queued rest
    is handled, so the rest holds this, not the owner. */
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

    /** A waiting rest returns. Any thread. */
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

    class Message;

    /** Posts a rest unless one is queued or the owner is gone. Any thread. */
    void arm();

    /** The queued rest's work. Message thread. */
    void rest();

#if JUCE_LINUX
    /** The thread was asked to stop: a waiting rest returns. */
    void exitSignalSent() override
    {
        wake();
    }

    /** Waits on the loop's descriptors and the wake descriptor until one is readable or
        timeoutMs passes, then hands the events of every readable descriptor but the message
        queue's to the loop's callback for it (the messages lie ahead of the next rest in the
        queue). True when something was waiting already. */
    bool waitAndHandEvents (int timeoutMs);

    /** Whether the descriptor is one end of an unnamed local socket pair, as the message queue's
        is (a display connection's peer has a name or an address). */
    static bool isMessageQueue (int fd);

    void drainWakeFd()
    {
        uint64_t count = 0;
        while (read (wakeFd, &count, sizeof (count)) > 0)
        {
        }
    }

    int wakeFd = -1;
    std::vector<pollfd> descriptors;
    int busyRestsInARow = 0; // message thread
#endif

    /** Gives the heartbeats' idle beats that are due; answers how long the rest may wait. */
    int beatHeartbeats();

    /** The rests no longer run on the plug-in's own thread: the heartbeats' timers beat again. */
    void stopDrivingBeats();

    MessageThreadRest* owner; // null once the owner is gone; written while the message thread is held
    juce::Array<ControllerHeartbeat*> heartbeats; // message thread
    std::atomic<bool> drivingBeats { false };
    std::atomic<bool> retired { false };
    std::atomic<bool> queued { false };
    std::atomic<int> rests { 0 };
};

/** A rest in the message queue. */
class MessageThreadRest::State::Message : public juce::MessageManager::MessageBase
{
public:
    explicit Message (juce::ReferenceCountedObjectPtr<State> stateToUse)
        : state (std::move (stateToUse))
    {
    }

    void messageCallback() override { state->rest(); }

private:
    juce::ReferenceCountedObjectPtr<State> state;
};

void MessageThreadRest::State::arm()
{
    if (retired.load() || queued.exchange (true))
        return;

    if (! (new Message (this))->post())
        queued = false;
}

void MessageThreadRest::State::rest()
{
    queued = false;

    if (retired.load())
        return;

#if JUCE_LINUX
    auto* thread = juce::Thread::getCurrentThread();
    const bool onOwnThread = thread != nullptr && juce::MessageManager::getInstance()->isThisTheMessageThread();

    if (onOwnThread && wakeFd >= 0 && ! thread->threadShouldExit())
    {
        drivingBeats = true;
        const int timeoutMs = beatHeartbeats();

        thread->addListener (this);
        const bool busy = ! thread->threadShouldExit() && waitAndHandEvents (timeoutMs);
        thread->removeListener (this);
        ++rests;

        busyRestsInARow = busy ? busyRestsInARow + 1 : 0;

        if (busyRestsInARow <= maxBusyRestsInARow && ! thread->threadShouldExit() && ! retired.load())
        {
            // Behind whatever arrived: with nothing queued the rest waits again at once.
            arm();
            return;
        }

        busyRestsInARow = 0;
    }
#endif

    // The loop is someone else's, is stopping, or stays busy: try again later.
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
bool MessageThreadRest::State::waitAndHandEvents (int timeoutMs)
{
    const auto loopFds = juce::LinuxEventLoopInternal::getRegisteredFds();
    descriptors.clear();
    descriptors.push_back ({ wakeFd, POLLIN, 0 });

    for (const int fd : loopFds)
        descriptors.push_back ({ fd, POLLIN, 0 });

    const bool busy = poll (descriptors.data(), (nfds_t) descriptors.size(), 0) > 0;

    if (! busy && poll (descriptors.data(), (nfds_t) descriptors.size(), timeoutMs) <= 0)
        return false;

    drainWakeFd();

    for (size_t i = 1; i < descriptors.size(); ++i)
        if (descriptors[i].revents != 0 && ! isMessageQueue (descriptors[i].fd))
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptors[i].fd);

    return busy;
}

bool MessageThreadRest::State::isMessageQueue (int fd)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof (peer);

    if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0)
        return false;

    return peer.ss_family == AF_UNIX && length <= (socklen_t) sizeof (sa_family_t);
}
#endif

//==============================================================================
MessageThreadRest::MessageThreadRest()
    : state (new State (*this))
{
#if JUCE_LINUX
    state->arm();
#endif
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
    state->wake();
}

int MessageThreadRest::getRestCount() const noexcept
{
    return state->rests.load();
}

void MessageThreadRest::arm()
{
#if JUCE_LINUX
    state->arm();
#endif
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
