#pragma once

// The "Transposer" machine's settings as its editor shows them (MachineSettings): the shift in
// octaves and semitones, the minimum velocity (0: not by velocity), the pedal's controller (0: no
// pedal) and the retrigger switch, with the pedal's state (the machine's switch).
//
// Message thread only.

#include "ui/bridge/MachineSettings.h"

enum class TransposeSetting
{
    octaves,
    semitones,
    minVelocity,
    pedalController,
    retrigger
};

class TransposeSettings : public MachineSettingsOf<TransposeSetting>
{
public:
    /** The context must outlive the settings. */
    TransposeSettings (UiContext& context, int slot);

protected:
    VSTHostProcessor* asMachine (VSTHostProcessor& module) const override;
    bool isPedalDown (VSTHostProcessor& machine) const override;
};
