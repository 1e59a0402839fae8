/*
 * Describes the bassline machine to the generic settings base: a table pairs each parameter with
 * its value ranges, and two overrides reach the concrete processor.
 */
#include "ui/bridge/BasslineSettings.h"

#include "midimachines/BasslineMidiProcessor.h"

namespace
{
constexpr int bassMidiValues = 127;
constexpr int bassChannels = 16;
// lowestOctave is negative or zero, so its negation counts the steps up to 0: -3 would give 3.
constexpr int octaveSpan = -BasslineMidiProcessor::lowestOctave;

std::vector<SettingScale> basslineTable()
{
    using P = BasslineMidiProcessor;
    // In BasslineSetting's order.
    return {
        { P::highestPitchParameter, bassMidiValues, 0, 0, bassMidiValues },
        { P::velocityThresholdParameter, bassMidiValues, 0, 0, bassMidiValues },
        { P::octaveParameter, octaveSpan, P::lowestOctave, P::lowestOctave, 0 },
        { P::onlyBassParameter, 1, 0, 0, 1 },
        { P::autoBassParameter, 1, 0, 0, 1 },
        { P::channelParameter, bassChannels, 0, 1, bassChannels },
        { P::pedalControllerParameter, bassMidiValues, 0, 0, bassMidiValues },
    };
}
} // namespace

// The last enumerator is passed along with the table, so a setting added after pedalController
// must replace it here.
BasslineSettings::BasslineSettings (UiContext& context, int slot)
    : MachineSettingsOf (context, slot, basslineTable(), (int) BasslineSetting::pedalController)
{
}

juce::Range<int> BasslineSettings::highestPitchKnobRange (Edition edition) noexcept
{
    // The bass range lies 12 semitones, one octave, below the other.
    return edition == Edition::bass ? juce::Range<int> (26, 52) : juce::Range<int> (38, 64);
}

VSTHostProcessor* BasslineSettings::asMachine (VSTHostProcessor& module) const
{
    // Null when the slot's module is another kind of machine.
    return dynamic_cast<BasslineMidiProcessor*> (&module);
}

bool BasslineSettings::isPedalDown (VSTHostProcessor& machine) const
{
    // The cast is unchecked: pass only a machine that asMachine() accepts.
    return static_cast<BasslineMidiProcessor&> (machine).isPedalDown();
}
