#pragma once

// The plug-in's message-thread heartbeat: every tick runs the controller's update() (the engine
// finishes handed-over recordings, prepares the recorder ahead, hands the player's MIDI and display
// frame to the engine observers and releases the modules the render thread has let go; the
// controller learns and drives MIDI-learned controls, counts a requested patch down and loads it,
// and loads a received share text). The plug-in processor owns it and starts it when it is made,
// so all of this happens whether or not an editor is open; an editor only watches.
//
// It ticks every busyIntervalMs (the display rate) while something asks for it: a display other
// than the controller observes the player, MIDI arrived for the message thread in the last tick,
// a requested patch counts down or a recording runs; otherwise every idleIntervalMs, so that a
// plug-in nobody plays wakes the message thread ten times a second and does nothing more.
//
// Message thread only. Tests call tick() themselves instead of waiting for the timer.

#include <juce_events/juce_events.h>

class CorvellaInterface;

class ControllerHeartbeat : private juce::Timer
{
public:
    static constexpr int busyIntervalMs = 33;  // while displays watch or work is in hand
    static constexpr int idleIntervalMs = 100; // while nothing is

    /** The controller outlives the heartbeat. The heartbeat does not start by itself. */
    explicit ControllerHeartbeat (CorvellaInterface& controller);
    ~ControllerHeartbeat() override;

    /** Starts ticking at the interval the controller's state asks for. */
    void start();
    void stop();
    bool isRunning() const noexcept { return isTimerRunning(); }

    /** One beat: the controller's update(), then the interval for the next one. */
    void tick();

    /** The interval that tick() chose last (busyIntervalMs before the first tick). */
    int getIntervalMs() const noexcept { return intervalMs; }

    /** True when the next beat should come at busyIntervalMs. */
    bool isBusy (bool midiArrived) const;

private:
    void timerCallback() override { tick(); }

    CorvellaInterface& controller;
    int intervalMs = busyIntervalMs;

    JUCE_DECLARE_NON_COPYABLE (ControllerHeartbeat)
};
