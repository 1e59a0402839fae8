#include "ui/bridge/SustainSettings.h"

#include "engine/ProcessValues.h"
#include "midimachines/SustainMidiProcessor.h"

namespace
{
// The machine's own scales: the type in hundredths, the controller in 128ths.
constexpr int sustainTypeScale = 100;
constexpr int sustainControllerScale = 128;
constexpr int sustainHighestController = 127;

std::vector<SettingScale> sustainTable()
{
    using P = SustainMidiProcessor;
    using Type = P::SustainType;
    // In SustainSetting's order.
    return {
        { P::typeParameter, sustainTypeScale, 0, (int) Type::none, (int) Type::forwardController },
        { P::controllerParameter, sustainControllerScale, 0, 0, sustainHighestController },
    };
}
} // namespace

SustainSettings::SustainSettings (UiContext& context, int slot)
    : MachineSettingsOf (context, slot, sustainTable(), (int) SustainSetting::pedalController)
{
}

juce::String SustainSettings::instrumentName()
{
    return getInstrumentName();
}

VSTHostProcessor* SustainSettings::asMachine (VSTHostProcessor& module) const
{
    return dynamic_cast<SustainMidiProcessor*> (&module);
}

bool SustainSettings::isPedalDown (VSTHostProcessor& machine) const
{
    return static_cast<SustainMidiProcessor&> (machine).isPedalDown();
}
