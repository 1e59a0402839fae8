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
    startTimer (intervalMs);
}

void ControllerHeartbeat::stop()
{
    stopTimer();
}

void ControllerHeartbeat::tick()
{
    auto* player = controller.getPlayer();
    const bool midiArrived = player != nullptr && player->getMidiOutFifo().getNumReady() > 0;

    // The controls come first: what the update then does (MIDI learn, a patch load) follows them.
    const bool controlsArrived = controller.getControlStore().applyPending();

    controller.update();
    listeners.call ([] (Listener& listener) { listener.controllerUpdated(); });

    intervalMs = isBusy (midiArrived, controlsArrived) ? busyIntervalMs : idleIntervalMs;

    if (isTimerRunning() && getTimerInterval() != intervalMs)
        startTimer (intervalMs);
}

void ControllerHeartbeat::addListener (Listener* listener)
{
    listeners.add (listener);

    // A window that opens on an idle heartbeat gets its first beat at the display rate.
    intervalMs = busyIntervalMs;

    if (isTimerRunning() && getTimerInterval() != intervalMs)
        startTimer (intervalMs);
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
