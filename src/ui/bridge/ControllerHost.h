#pragma once

// The host of one plug-in instance as the user interface sees it (UiContext::Host): the names the
// program publishes (ProcessValues), the controller's instance name and its audio system's figures
// and load. Made by UiContext::fromController(); the controller must outlive it.
//
// Message thread. The audio system's figures are written by the render thread (and the host's
// prepare call); they are read here one atomic at a time, without a lock.

#include "ui/bridge/UiContext.h"

class CorvellaInterface;

class ControllerHost : public UiContext::Host
{
public:
    explicit ControllerHost (CorvellaInterface& controllerToUse);

    Audio getAudio() override;
    float getCpuLoad (bool peak) override;
    juce::String getHostName() override;
    juce::String getProductName() override;
    juce::String getInstanceName() override;
    bool isReleaseBuild() override;
    juce::String makeVersionText (const juce::String& version) override;
    MidiOutput getMidiOutput() override;

private:
    CorvellaInterface& controller;
};
