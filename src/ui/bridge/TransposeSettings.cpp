#include "ui/bridge/TransposeSettings.h"

#include "midimachines/TransposeMidiProcessor.h"

namespace
{
constexpr int transposeMidiValues = 127;

std::vector<SettingScale> transposeTable()
{
    using P = TransposeMidiProcessor;
    // In TransposeSetting's order.
    return {
        { P::octavesParameter, 2 * P::maxOctaves, -P::maxOctaves, -P::maxOctaves, P::maxOctaves },
        { P::semitonesParameter, 2 * P::maxSemitones, -P::maxSemitones, -P::maxSemitones, P::maxSemitones },
        { P::minVelocityParameter, transposeMidiValues, 0, 0, transposeMidiValues },
        { P::pedalControllerParameter, transposeMidiValues, 0, 0, transposeMidiValues },
        { P::retriggerParameter, 1, 0, 0, 1 },
    };
}
} // namespace

TransposeSettings::TransposeSettings (UiContext& context, int slot)
    : MachineSettingsOf (context, slot, transposeTable(), (int) TransposeSetting::pedalController)
{
}

VSTHostProcessor* TransposeSettings::asMachine (VSTHostProcessor& module) const
{
    return dynamic_cast<TransposeMidiProcessor*> (&module);
}

bool TransposeSettings::isPedalDown (VSTHostProcessor& machine) const
{
    return static_cast<TransposeMidiProcessor&> (machine).isSwitchOn();
}
