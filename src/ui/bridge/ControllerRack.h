#pragma once

// The rack (UiContext::Rack) over the controller of one plug-in instance: the player's slot holders
// and the current patch's description. Made by UiContext::fromController(); the controller (and so
// its player) must outlive it.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

class ControllerRack : public UiContext::Rack
{
public:
    explicit ControllerRack (CorvellaInterface& controllerToUse);

    SlotEditorHolder* getSlot (int slot) override;
    juce::String getPatchDescription() override;
    void setPatchDescription (const juce::String& text) override;
    void showModuleWindow (int slot, SlotEditorWindowFactory* factory) override;
    juce::String loadModule (int slot, const juce::String& displayName) override;
    Preparation getPreparation() override;
    bool replaceModule (int slot, VSTHostProcessor::Ptr module) override;

private:
    CorvellaInterface& controller;
};
