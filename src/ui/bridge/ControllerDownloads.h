#pragma once

// The update check's and downloads' collaborator (UiContext::Downloads) over the controller of one
// plug-in instance: the machine identifier, the instruments setting, and the module lists and
// current patch after a sample bank was installed. Made by UiContext::fromController(); the
// controller must outlive it.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

class CorvellaInterface;

class ControllerDownloads : public UiContext::Downloads
{
public:
    explicit ControllerDownloads (CorvellaInterface& controller);

    juce::String getMachineIdentifier() override;
    void setInstrumentsSetting (const juce::String& text) override;
    void sampleBankInstalled() override;

private:
    CorvellaInterface& controller;
};
