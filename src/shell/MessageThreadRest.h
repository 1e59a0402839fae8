#pragma once

// Lets a plug-in's message thread sleep while nothing is queued for it. On Linux, a plug-in
// wrapper without a host-driven loop (LV2 with no editor open) runs JUCE's own message thread,
// whose loop looks for a message, and sleeps a millisecond when none waits: a thousand wake-ups a
// second for a plug-in nobody touches. The wrapper offers no way to replace that loop, and LV2
// offers no idle call to the plug-in without an editor (its idle interface belongs to the editor,
// where JUCE already lets the host drive the loop).
//
// So the rest takes a turn of the loop itself: it registers a descriptor of its own with the loop
// (juce::LinuxEventLoop) and keeps it readable, so that every turn of the loop hands it the thread
// once, between the turns that deliver messages (a delivery empties the whole queue first). There
// it waits until the message queue has something to deliver, restTimeoutMs passes or the next
// idle beat of a heartbeat is due, and returns; the loop's next turn delivers what arrived, and
// the turn after hands it the thread again. A message posted while it waits ends the wait at once,
// however many are queued. It finds the message queue's descriptor by what a post does: the one
// local socket of the process whose unread bytes grow when the rest posts a message of its own.
//
// It rests only where the queue is all the loop has to watch: on the plug-in's own message thread
// (not a host's thread driving the loop while the editor is open), while no window is on the
// desktop and not after many rests in a row that found something waiting at once. A window brings
// its display's events, and a hosted plug-in's editor hands the loop descriptors of its own
// (through its window's frame), which the rest does not know: while any window is open it steps
// aside, leaving the loop to JUCE, and tries again rearmIntervalMs later. Without a window, the
// events of a display connection (where one is open) wait for the end of the rest. When the
// wrapper stops its thread (as it does while the host drives the loop, and when the last instance
// goes) a waiting rest returns at once.
//
// While it rests it also gives the idle beats of the heartbeats that ask for them
// (ControllerHeartbeat::IdleDriver): its wait ends when the next beat is due, so that an idle beat
// wakes the message thread once and no timer thread at all. When it steps aside, it hands the beats
// back to the heartbeats' timers.
//
// One rest serves the process, as the message thread does: instances share it through a
// juce::SharedResourcePointer. Threads: made on any thread; the rest runs on the message thread;
// delete it on the message thread or while holding it (a juce::MessageManagerLock). Linux only:
// elsewhere it does nothing.

#include "engine/ControllerHeartbeat.h"

#include <juce_events/juce_events.h>

class MessageThreadRest : public ControllerHeartbeat::IdleDriver,
                          private juce::Timer
{
public:
    /** How long a rest lasts at most when nothing arrives: only a safety net, since whatever
        the thread must do arrives through the message queue the rest watches. */
    static constexpr int restTimeoutMs = 1000;

    /** How soon the rest is tried again after it stepped aside. */
    static constexpr int rearmIntervalMs = 250;

    /** Rests in a row that found something waiting at once, after which the rest steps aside for
        the loop. */
    static constexpr int maxBusyRestsInARow = 64;

    /** Joins the message loop and asks it for the first rest. */
    MessageThreadRest();

    /** Leaves the loop; a waiting rest returns at once. */
    ~MessageThreadRest() override;

    /** How many rests have returned so far, and how many of them waited until their timeout or a
        heartbeat's beat with nothing to deliver. Any thread. */
    int getRestCount() const noexcept;
    int getQuietRestCount() const noexcept;

    /** Asks the loop for a rest on its next turn. Any thread. */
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
