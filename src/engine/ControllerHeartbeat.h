#pragma once

// The plug-in's message-thread heartbeat, the one timer of the program that beats at rest: every
// tick first applies the control changes that hosts and MIDI learn posted from other threads (in
// the order they were made, ControlStore), then runs the controller's update() (the engine
// finishes handed-over recordings, prepares the recorder ahead, hands the player's MIDI and display
// frame to the engine observers and releases the modules the render thread has let go; the
// controller learns and drives MIDI-learned controls, counts a requested patch down and loads it,
// and loads a received share text). The plug-in processor owns it and starts it when it is made,
// so all of this happens whether or not an editor is open; an editor only watches. Its main
// window is a listener: told after each beat's update, while it lives, instead of running a timer
// of its own.
//
// It ticks every busyIntervalMs (the display rate) while something asks for it: a display other
// than the controller observes the player, MIDI arrived for the message thread in the last tick,
// a requested patch counts down, a recording runs, control changes arrived in the last tick or a
// listener (an open window) watches; otherwise every idleIntervalMs, so that a plug-in nobody
// plays wakes the message thread four times a second and does nothing more. A change or MIDI
// arriving at rest waits at most that long for its beat, which then comes at the display rate again.
//
// The beats come from a juce::Timer, whose thread wakes three or four times for each beat it
// posts. While the heartbeat idles, an idle driver may take the beats over instead: a rest of the
// message thread that wakes for them itself (beatIfDue()), so that an idle beat wakes one thread
// once. The heartbeat asks the driver at each idle beat and keeps its timer while the driver does
// not drive; a driver that stops hands the beats back (idleDriverStopped()).
//
// Message thread only. Tests call tick() themselves instead of waiting for the timer.

#include <juce_events/juce_events.h>

class CorvellaInterface;

class ControllerHeartbeat : private juce::Timer
{
public:
    static constexpr int busyIntervalMs = 33;  // while displays watch or work is in hand
    static constexpr int idleIntervalMs = 250; // while nothing is

    /** What may give the idle beats instead of the timer. */
    class IdleDriver
    {
    public:
        virtual ~IdleDriver() = default;

        /** Whether it calls beatIfDue() from now on, at least once every idleIntervalMs. */
        virtual bool drivesIdleBeats() const = 0;
    };

    /** Told after each beat's controller update. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void controllerUpdated() = 0;
    };

    /** The controller outlives the heartbeat. The heartbeat does not start by itself. */
    explicit ControllerHeartbeat (CorvellaInterface& controller);
    ~ControllerHeartbeat() override;

    /** Starts ticking at the interval the controller's state asks for. */
    void start();
    void stop();
    bool isRunning() const noexcept { return started; }

    /** One beat: the posted control changes, the controller's update(), the listeners, then the
        interval for the next beat. */
    void tick();

    /** A listener joins once (adding it again changes nothing) and is told from the next beat on;
        once removed it is not told any more, even when it leaves during a beat. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    int getNumListeners() const noexcept { return listeners.size(); }

    /** The driver to hand the idle beats to (null: the timer gives every beat). It must outlive
        the heartbeat or be replaced first. */
    void setIdleDriver (IdleDriver* driver);

    /** The driver's call: beats when an idle beat it drives is due at this time (a
        juce::Time::getMillisecondCounter() value); answers how many milliseconds remain until the
        next one is (idleIntervalMs when it drives none). */
    int beatIfDue (juce::uint32 nowMs);

    /** The driver gives no more beats: the timer takes them back. */
    void idleDriverStopped();

    /** Whether the idle beats come from the driver now. */
    bool isDrivenByIdleDriver() const noexcept { return driven; }

    /** The interval that tick() chose last (busyIntervalMs before the first tick). */
    int getIntervalMs() const noexcept { return intervalMs; }

    /** True when the next beat should come at busyIntervalMs: MIDI or control changes arrived
        for this beat, or the controller's state or a listener asks for it. */
    bool isBusy (bool midiArrived, bool controlsArrived = false) const;

private:
    void timerCallback() override { tick(); }

    /** Runs the timer at intervalMs, or hands the beats to the driver, as the interval asks. */
    void schedule();

    CorvellaInterface& controller;
    int intervalMs = busyIntervalMs;
    bool started = false;
    IdleDriver* idleDriver = nullptr;
    bool driven = false;         // the driver gives the idle beats; the timer is stopped
    juce::uint32 lastBeatMs = 0; // when the last beat began
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ControllerHeartbeat)
    JUCE_DECLARE_NON_COPYABLE (ControllerHeartbeat)
};
