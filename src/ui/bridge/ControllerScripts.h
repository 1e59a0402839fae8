#pragma once

// The script editor page's collaborator (UiContext::Scripts) over the controller of one plug-in
// instance: the player's MIDI machine slots (PluginManager), the engine's module preparation and
// note-offs, and the catalogue's MIDI machine list. Made by UiContext::fromController(); the
// controller must outlive it.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

class CorvellaInterface;

class ControllerScripts : public UiContext::Scripts
{
public:
    explicit ControllerScripts (CorvellaInterface& controller);

    VSTHostProcessor::Ptr takeMachine (int slot) override;
    void putMachine (int slot, VSTHostProcessor::Ptr machine) override;
    void allNotesOff() override;
    void rebuildMachineList() override;

private:
    CorvellaInterface& controller;
};
