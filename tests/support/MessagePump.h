#pragma once

// Drives JUCE's message loop from a test on the message thread: timers, async updates and
// posted messages are delivered while the test waits.

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The message loop's single step (juce_events).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace fixtures
{
/** Delivers messages until the condition holds (true) or the time is up (false). */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Delivers what the message queue holds now (a button's click, a posted callback), without
    waiting for more. */
inline void deliverQueuedMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Delivers the messages that arrive within the given time. */
inline void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace fixtures
