#pragma once

// Lets a plug-in's message thread sleep while nothing is queued for it. On Linux, a plug-in
// wrapper without a host-driven loop (LV2 with no editor open) runs JUCE's own message thread,
// whose loop looks for a message, and sleeps a millisecond when none waits: a thousand wake-ups a
// second for a plug-in nobody touches. The wrapper offers no way to replace that loop, and LV2
// offers no idle call to the plug-in without an editor (its idle interface belongs to the editor,
// where JUCE already lets the host drive the loop).
//
// So the rest goes into the queue itself: a rest message that, when the message thread reaches
// it (every message posted before it has been handled), waits on everything the thread's loop
// watches (the message queue, the display connection) until any of it has something to deliver,
// or restTimeoutMs passes, hands a display event to the loop's own callback for that descriptor
// (the hook JUCE gives hosts that watch the descriptors themselves), and posts itself again
// behind whatever arrived. The thread thus wakes for each message, timer or event, and
// restTimeoutMs apart when there is none. On a host's thread (a host driving the loop while the
// editor is open), or after many rests in a row that found something waiting at once, the rest
// steps aside and tries again rearmIntervalMs later. When the wrapper stops its thread (as it
// does while the host drives the loop, and when the last instance goes) a waiting rest returns at
// once.
//
// While it rests on the plug-in's own message thread it also gives the idle beats of the
// heartbeats that ask for them (ControllerHeartbeat::IdleDriver): its wait ends when the next beat
// is due, so that an idle beat wakes the message thread once and no timer thread at all. When it
// steps aside, it hands the beats back to the heartbeats' timers.
//
// One rest serves the process, as the message thread does: instances share it through a
// juce::SharedResourcePointer. Threads: made on any thread; the rest runs on the message thread;
// delete it on the message thread or while holding it (a juce::MessageManagerLock). Linux only:
// elsewhere it does nothing.

#include "engine/ControllerHeartbeat.h"

#include <juce_events/juce_events.h>

#include <atomic>

class MessageThreadRest : public ControllerHeartbeat::IdleDriver,
                          private juce::Timer
{
public:
    /** How long a rest lasts at most when nothing arrives: only a safety net, since whatever
        the thread must do arrives through the descriptors the rest watches. */
    static constexpr int restTimeoutMs = 1000;

    /** How soon the rest is tried again after it stepped aside. */
    static constexpr int rearmIntervalMs = 250;

    /** Queues the first rest. */
    MessageThreadRest();

    /** A waiting rest returns at once and a queued one does nothing. */
    ~MessageThreadRest() override;

    /** How many rests have returned so far. Any thread. */
    int getRestCount() const noexcept;

    /** Queues a rest unless one is queued. Any thread. */
    void arm();

    /** A heartbeat whose idle beats the rest may give (the rest becomes its idle driver); it is
        told of each rest from the next one on and must be removed before it goes (which hands its
        beats back to its timer). Message thread (or holding it). */
    void addHeartbeat (ControllerHeartbeat* heartbeat);
    void removeHeartbeat (ControllerHeartbeat* heartbeat);

    /** True while the rests run on the plug-in's own message thread. Any thread. */
    bool drivesIdleBeats() const override;

private:
    struct State;

    void timerCallback() override;

    juce::ReferenceCountedObjectPtr<State> state;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadRest)
};
