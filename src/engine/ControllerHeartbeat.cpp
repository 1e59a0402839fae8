#include "engine/ControllerHeartbeat.h"

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"

ControllerHeartbeat::ControllerHeartbeat (CorvellaInterface& controllerToDrive)
    : controller (controllerToDrive)
{
}

ControllerHeartbeat::~ControllerHeartbeat()
{
    stopTimer();
}

void ControllerHeartbeat::start()
{
    started = true;
    driven = false;
    startTimer (intervalMs);
}

void ControllerHeartbeat::stop()
{
    started = false;
    driven = false;
    stopTimer();
}

void ControllerHeartbeat::setIdleDriver (IdleDriver* driver)
{
    idleDriver = driver;

    if (driver == nullptr)
        idleDriverStopped();
}

int ControllerHeartbeat::beatIfDue (juce::uint32 nowMs)
{
    if (! driven)
        return idleIntervalMs;

    // A time before the last beat (the counter read before it began) counts as no time since.
    const auto sinceLastBeat = juce::jlimit (0, idleIntervalMs, (int) (nowMs - lastBeatMs));

    if (sinceLastBeat < idleIntervalMs)
        return idleIntervalMs - sinceLastBeat;

    tick();
    return idleIntervalMs;
}

void ControllerHeartbeat::idleDriverStopped()
{
    if (! driven)
        return;

    driven = false;

    if (started)
        startTimer (intervalMs);
}

void ControllerHeartbeat::schedule()
{
    if (! started)
        return;

    if (intervalMs == idleIntervalMs && idleDriver != nullptr && idleDriver->drivesIdleBeats())
    {
        driven = true;
        stopTimer();
        return;
    }

    driven = false;

    if (! isTimerRunning() || getTimerInterval() != intervalMs)
        startTimer (intervalMs);
}

void ControllerHeartbeat::tick()
{
    lastBeatMs = juce::Time::getMillisecondCounter();
    auto* player = controller.getPlayer();
    const bool midiArrived = player != nullptr && player->getMidiOutFifo().getNumReady() > 0;

    // The controls come first: what the update then does (MIDI learn, a patch load) follows them.
    const bool controlsArrived = controller.getControlStore().applyPending();

    controller.update();
    listeners.call ([] (Listener& listener) { listener.controllerUpdated(); });

    intervalMs = isBusy (midiArrived, controlsArrived) ? busyIntervalMs : idleIntervalMs;
    schedule();
}

void ControllerHeartbeat::addListener (Listener* listener)
{
    listeners.add (listener);

    // A window that opens on an idle heartbeat gets its first beat at the display rate.
    intervalMs = busyIntervalMs;
    schedule();
}

void ControllerHeartbeat::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

bool ControllerHeartbeat::isBusy (bool midiArrived, bool controlsArrived) const
{
    if (midiArrived || controlsArrived || ! listeners.isEmpty() || controller.getPendingPatchCountdown() > 0)
        return true;

    if (auto* player = controller.getPlayer(); player != nullptr && player->getRecorder() != nullptr)
        return true;

    if (auto* engine = controller.getEngine())
        for (auto* observer : engine->getObservers())
            if (observer != &controller && observer->receivesPlayerData)
                return true;

    return false;
}
