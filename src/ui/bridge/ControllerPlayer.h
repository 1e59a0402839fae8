#pragma once

// The player (UiContext::Player) over the controller of one plug-in instance: the stored tuning,
// the player's input peak and recognised-note count, its recognition frame, its velocity stage and
// the output levels it hands over, and the frequency-response capture (the player's impulse probe).
// Made by UiContext::fromController(); the controller (and so its player) must outlive it.
//
// Message thread only; the atomics it reads are written by the render thread.

#include "ui/bridge/UiContext.h"

class ControllerPlayer : public UiContext::Player
{
public:
    explicit ControllerPlayer (CorvellaInterface& controllerToUse);

    Tuning getTuning() override;
    void setTuning (const Tuning& tuning) override;
    float getInputPeak() override;
    int getRecognisedNoteCount() override;
    bool copyRecognitionFrame (TarvexFrame& out) override;
    float computeVelocity (int pitch, float level) override;
    float getVelocityToneFactor (int pitch) override;
    bool copyOutputLevels (OutputLevels& out) override;
    bool isCapturingResponse() override;
    void setCapturingResponse (bool capture) override;
    bool copyResponse (float* magnitudes, int count) override;

private:
    CorvellaInterface& controller;
};
