#pragma once

// The "Bassline" machine's settings as its editor shows them (MachineSettings): the highest bass
// pitch, the velocity threshold, the octave offset, the two mode switches, the bass notes' MIDI
// channel and the splitter pedal's controller, with the pedal's state. Every write of a setting
// also makes the machine drop the notes it holds (its own rule), which is what a change of mode,
// octave or channel asks for.
//
// Message thread only.

#include "model/Edition.h"
#include "ui/bridge/MachineSettings.h"

enum class BasslineSetting
{
    highestPitch,
    velocityThreshold,
    octaveOffset,
    onlyBass,
    autoMode,
    channel,
    pedalController
};

class BasslineSettings : public MachineSettingsOf<BasslineSetting>
{
public:
    /** The context must outlive the settings. */
    BasslineSettings (UiContext& context, int slot);

    /** The range the "Highest Bass Pitch" knob offers in the edition: the bass edition's lower. */
    static juce::Range<int> highestPitchKnobRange (Edition edition) noexcept;

protected:
    VSTHostProcessor* asMachine (VSTHostProcessor& module) const override;
    bool isPedalDown (VSTHostProcessor& machine) const override;
};
