#pragma once

// The "Sustain" machine's settings as its editor shows them (MachineSettings): the sustain type
// (the editor's list ids 1 to 3; 0 is no sustain) and the pedal's controller, with the pedal's
// state; and the edition's instrument name, which the list's second item names.
//
// Message thread only.

#include "ui/bridge/MachineSettings.h"

enum class SustainSetting
{
    type,
    pedalController
};

class SustainSettings : public MachineSettingsOf<SustainSetting>
{
public:
    /** The context must outlive the settings. */
    SustainSettings (UiContext& context, int slot);

    /** "Bass" in the bass edition, "Guitar" in the guitar edition. */
    static juce::String instrumentName();

protected:
    VSTHostProcessor* asMachine (VSTHostProcessor& module) const override;
    bool isPedalDown (VSTHostProcessor& machine) const override;
};
