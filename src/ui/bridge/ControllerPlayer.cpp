#include "ui/bridge/ControllerPlayer.h"

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"

#include <algorithm>

ControllerPlayer::ControllerPlayer (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

Tuning ControllerPlayer::getTuning()
{
    return controller.getTuning();
}

void ControllerPlayer::setTuning (const Tuning& tuning)
{
    controller.setTuning (tuning);
}

float ControllerPlayer::getInputPeak()
{
    auto* player = controller.getPlayer();
    return player != nullptr ? player->inputPeak.load (std::memory_order_relaxed) : 0.0f;
}

int ControllerPlayer::getRecognisedNoteCount()
{
    auto* player = controller.getPlayer();
    return player != nullptr ? player->recognisedNoteCount.load (std::memory_order_relaxed) : 0;
}

bool ControllerPlayer::copyRecognitionFrame (TarvexFrame& out)
{
    auto* player = controller.getPlayer();
    return player != nullptr && player->copyRecognitionFrame (out);
}

float ControllerPlayer::computeVelocity (int pitch, float level)
{
    auto* player = controller.getPlayer();
    return player != nullptr ? player->computeVelocity (pitch, level) : 0.0f;
}

float ControllerPlayer::getVelocityToneFactor (int pitch)
{
    auto* player = controller.getPlayer();
    return player != nullptr ? player->getVelocityToneFactor (pitch) : 1.0f;
}

bool ControllerPlayer::copyOutputLevels (OutputLevels& out)
{
    auto* player = controller.getPlayer();
    return player != nullptr && player->copyOutputLevels (out);
}

bool ControllerPlayer::isCapturingResponse()
{
    auto* player = controller.getPlayer();
    return player != nullptr && player->getImpulseProbe() != nullptr;
}

void ControllerPlayer::setCapturingResponse (bool capture)
{
    auto* player = controller.getPlayer();
    if (player == nullptr || capture == (player->getImpulseProbe() != nullptr))
        return;

    player->setImpulseProbe (capture ? ImpulseProbe::Ptr (new ImpulseProbe()) : nullptr);
}

bool ControllerPlayer::copyResponse (float* magnitudes, int count)
{
    auto* player = controller.getPlayer();
    const auto probe = player != nullptr ? player->getImpulseProbe() : nullptr;

    if (probe == nullptr || probe->getNumMeasurements() == 0 || magnitudes == nullptr)
        return false;

    std::copy_n (probe->getSpectrum(), juce::jlimit (0, ImpulseProbe::spectrumSize, count), magnitudes);
    return true;
}
