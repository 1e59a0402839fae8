// The machines' settings as their editors show them: every whole number of every setting goes to
// the machine's normalised parameter and comes back unchanged; a write of the machine's own value
// writes nothing (so the machine keeps its notes), a value outside the setting's range is held to
// it; without the machine (or with another module in the slot) reads give 0 and writes nothing;
// the pedal's toggle message.

#include "ui/bridge/BasslineSettings.h"
#include "ui/bridge/SustainSettings.h"
#include "ui/bridge/TransposeSettings.h"

#include "midimachines/BasslineMidiProcessor.h"
#include "midimachines/SustainMidiProcessor.h"
#include "midimachines/TransposeMidiProcessor.h"
#include "support/MachineRunner.h"
#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

namespace
{
constexpr int machineSlot = 2;

/** Writes every value of every setting into the machine and reads it back, through the settings
    and through the machine's own parameter. */
template <typename Settings, typename Setting>
void checkRoundTrips (const Settings& settings, VSTHostProcessor& machine, int numSettings)
{
    for (int i = 0; i < numSettings; ++i)
    {
        const auto setting = (Setting) i;
        const auto& scale = settings.scale (setting);

        for (int value = scale.minimum; value <= scale.maximum; ++value)
        {
            settings.write (setting, value);
            EXPECT_EQ (settings.read (setting), value) << "setting " << i;
            EXPECT_EQ (scale.fromNormalised (machine.getParameter (scale.parameter)), value) << "setting " << i;
            EXPECT_EQ (scale.fromNormalised (scale.toNormalised (value)), value) << "setting " << i;
        }
    }
}
} // namespace

class MachineSettingsTest : public fixtures::UiContextFixture
{
};

TEST_F (MachineSettingsTest, EveryValueOfEverySettingComesBackFromTheMachine)
{
    {
        BasslineMidiProcessor::Ptr machine = new BasslineMidiProcessor();
        fakes.rack.put (machineSlot, machine);
        checkRoundTrips<BasslineSettings, BasslineSetting> (BasslineSettings (context, machineSlot), *machine,
                                                            (int) BasslineSetting::pedalController + 1);
    }
    {
        TransposeMidiProcessor::Ptr machine = new TransposeMidiProcessor();
        fakes.rack.put (machineSlot, machine);
        checkRoundTrips<TransposeSettings, TransposeSetting> (TransposeSettings (context, machineSlot), *machine,
                                                              (int) TransposeSetting::retrigger + 1);
    }
    {
        SustainMidiProcessor::Ptr machine = new SustainMidiProcessor();
        fakes.rack.put (machineSlot, machine);
        checkRoundTrips<SustainSettings, SustainSetting> (SustainSettings (context, machineSlot), *machine,
                                                          (int) SustainSetting::pedalController + 1);
    }
}

TEST_F (MachineSettingsTest, TheRangesAreTheMachinesOwn)
{
    const BasslineSettings bassline (context, machineSlot);
    EXPECT_EQ (bassline.scale (BasslineSetting::octaveOffset).minimum, -2);
    EXPECT_EQ (bassline.scale (BasslineSetting::octaveOffset).maximum, 0);
    EXPECT_EQ (bassline.scale (BasslineSetting::channel).minimum, 1);
    EXPECT_EQ (bassline.scale (BasslineSetting::channel).maximum, 16);

    const TransposeSettings transpose (context, machineSlot);
    EXPECT_EQ (transpose.scale (TransposeSetting::octaves).minimum, -2);
    EXPECT_EQ (transpose.scale (TransposeSetting::semitones).minimum, -12);
    EXPECT_EQ (transpose.scale (TransposeSetting::semitones).maximum, 12);

    EXPECT_EQ (BasslineSettings::highestPitchKnobRange (Edition::bass), juce::Range<int> (26, 52));
    EXPECT_EQ (BasslineSettings::highestPitchKnobRange (Edition::guitar), juce::Range<int> (38, 64));
}

TEST_F (MachineSettingsTest, WritingTheMachinesOwnValueKeepsItsHeldNote)
{
    fixtures::MachineRunner<BasslineMidiProcessor> bassline;
    fakes.rack.put (machineSlot, bassline.machine);
    ASSERT_EQ (bassline.block ({ fixtures::note (1, 33, 1, 60.0f) }), std::vector<int> { 33 });
    ASSERT_EQ (bassline.block ({}), std::vector<int> { 33 }) << "the bass note outlives its input";

    const BasslineSettings settings (context, machineSlot);
    EXPECT_FALSE (settings.write (BasslineSetting::channel, settings.read (BasslineSetting::channel)));
    EXPECT_FALSE (settings.write (BasslineSetting::onlyBass, 1));
    EXPECT_EQ (bassline.block ({}), std::vector<int> { 33 }) << "nothing written, the note stays";

    EXPECT_TRUE (settings.write (BasslineSetting::channel, 40));
    EXPECT_EQ (settings.read (BasslineSetting::channel), 16) << "held to the channels";
    EXPECT_EQ (bassline.block ({}), std::vector<int> {}) << "a written setting drops the notes";
}

TEST_F (MachineSettingsTest, WithoutTheMachineNothingIsReadOrWritten)
{
    fixtures::MachineRunner<TransposeMidiProcessor> transposer;
    fakes.rack.put (machineSlot, transposer.machine);

    const struct
    {
        const char* what;
        int slot;
    } cases[] = { { "an empty slot", machineSlot + 1 }, { "another machine", machineSlot }, { "no slot", 99 } };

    for (const auto& c : cases)
    {
        const BasslineSettings settings (context, c.slot);
        EXPECT_FALSE (settings.isPresent()) << c.what;
        EXPECT_EQ (settings.read (BasslineSetting::channel), 0) << c.what;
        EXPECT_FALSE (settings.write (BasslineSetting::channel, 5)) << c.what;
        EXPECT_FALSE (settings.readPedal().has_value()) << c.what;
    }

    EXPECT_EQ (transposer.machine->getParameter (TransposeMidiProcessor::octavesParameter), 0.5) << "untouched";
}

TEST_F (MachineSettingsTest, ThePedalFollowsTheMachineAndItsToggleInvertsIt)
{
    fixtures::MachineRunner<SustainMidiProcessor> sustain;
    fakes.rack.put (machineSlot, sustain.machine);
    const SustainSettings settings (context, machineSlot);

    auto pedal = settings.readPedal();
    ASSERT_TRUE (pedal.has_value());
    EXPECT_FALSE (pedal->down);
    EXPECT_EQ (pedal->controller, 64);

    sustain.block ({}, { juce::MidiMessage::controllerEvent (1, 64, 127) });
    EXPECT_TRUE (settings.readPedal()->down);

    const struct
    {
        MachinePedal pedal;
        int controller, value;
    } toggles[] = { { { false, 64 }, 64, 127 }, { { true, 64 }, 64, 0 }, { { false, 200 }, 72, 127 } };

    for (const auto& t : toggles)
    {
        const auto message = MachineSettings::pedalToggle (t.pedal);
        EXPECT_EQ (message.getRawData()[0], 0xb0);
        EXPECT_EQ (message.getControllerNumber(), t.controller);
        EXPECT_EQ (message.getControllerValue(), t.value);
    }
}
