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

    controller.update();

    intervalMs = isBusy (midiArrived) ? busyIntervalMs : idleIntervalMs;

    if (isTimerRunning() && getTimerInterval() != intervalMs)
        startTimer (intervalMs);
}

bool ControllerHeartbeat::isBusy (bool midiArrived) const
{
    if (midiArrived || controller.getPendingPatchCountdown() > 0)
        return true;

    if (auto* player = controller.getPlayer(); player != nullptr && player->getRecorder() != nullptr)
        return true;

    if (auto* engine = controller.getEngine())
        for (auto* observer : engine->getObservers())
            if (observer != &controller && observer->receivesPlayerData)
                return true;

    return false;
}
