// The example MIDI machines as a user meets them: a first run in a fresh user folder writes them
// into "MIDIMachines", the catalogue lists the machines (not the helpers), a rack slot takes one
// by its listed name, the host's notes come out transformed, and a machine's widget values come
// back when a new instance loads the machine with its saved state, as a patch restores it.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "midimachines/lua/LuaMidiProcessor.h"
#include "rack/ModuleCatalogue.h"
#include "shell/MCPlugin.h"
#include "support/GuiEnvironment.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Bytes = fixtures::MidiBytes;

constexpr double hostRate = 44100.0;
constexpr int hostBlockSize = 512;
constexpr int machineSlot = 1;

class DefaultMachinesInThePlugin : public GuiTest
{
protected:
    DefaultMachinesInThePlugin() { start(); }

    /** A new instance, as a host makes one. */
    void start() { host = std::make_unique<fixtures::PluginHost> (hostRate, hostBlockSize); }
    void stop() { host.reset(); }

    void runStartUp() { host->runStartUp(); }
    std::vector<Bytes> block (const std::vector<juce::MidiMessage>& messages = {}) { return host->block (messages); }

    CorvellaInterface& controller() { return host->controller(); }

    VSTHostProcessor::Ptr slotModule() { return controller().getPlayer()->getRackSlot (machineSlot).getInstance(); }

    /** The keys (channel, pitch) the messages start. */
    static std::set<std::pair<int, int>> started (const std::vector<Bytes>& sent)
    {
        std::set<std::pair<int, int>> keys;
        for (const auto& m : sent)
            if (m.size() == 3 && (m[0] & 0xf0) == 0x90 && m[2] > 0)
                keys.insert ({ (m[0] & 0x0f) + 1, m[1] });
        return keys;
    }

    static std::set<int> startedPitches (const std::vector<Bytes>& sent)
    {
        std::set<int> pitches;
        for (const auto& [channel, pitch] : started (sent))
            pitches.insert (pitch);
        return pitches;
    }

    static std::set<int> endedPitches (const std::vector<Bytes>& sent)
    {
        std::set<int> pitches;
        for (const auto& m : sent)
            if (m.size() == 3 && ((m[0] & 0xf0) == 0x80 || ((m[0] & 0xf0) == 0x90 && m[2] == 0)))
                pitches.insert (m[1]);
        return pitches;
    }

    static juce::MidiMessage on (int pitch, int channel = 1, int velocity = 100)
    {
        return juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocity);
    }

    static juce::MidiMessage off (int pitch, int channel = 1) { return juce::MidiMessage::noteOff (channel, pitch); }

    fixtures::TemporaryHome home;
    std::unique_ptr<fixtures::PluginHost> host;
};
} // namespace

TEST_F (DefaultMachinesInThePlugin, TheFirstRunWritesTheMachinesAndTheCatalogueListsThem)
{
    runStartUp();

    const auto folder = controller().getUserFolder ("MIDIMachines");
    EXPECT_TRUE (folder.getChildFile ("Harmonizer.lua").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Helpers/Scales.lua").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Helpers/Chords.lua").existsAsFile());

    juce::StringArray listed;
    for (const auto& description : controller().getCatalogue().getList (ModuleCatalogue::List::midiMachines).getTypes())
        if (description.fileOrIdentifier.endsWith (".lua"))
            listed.add (description.name);

    EXPECT_EQ (listed,
               juce::StringArray ({ "Add Bass Note", "Auto Mod Wheel", "Auto Vibrato", "Channel Select",
                                    "Channel Split", "Dynamics", "Fixed Velocity", "Harmonizer",
                                    "Lowest note in bassrange", "Machine Gun", "Palm Mute Dynamics", "Scale Filter" }));
}

TEST_F (DefaultMachinesInThePlugin, EachMachineInASlotTransformsTheHostsNotes)
{
    runStartUp();

    // The harmonizer in C major.
    ASSERT_EQ (controller().loadModuleIntoSlot (machineSlot, "Harmonizer", {}), "");
    EXPECT_EQ (startedPitches (block ({ on (60) })), (std::set<int> { 60, 64, 67 }));
    EXPECT_EQ (endedPitches (block ({ off (60) })), (std::set<int> { 60, 64, 67 }));
    EXPECT_EQ (startedPitches (block ({ on (71) })), (std::set<int> { 71, 74, 77 })); // B D F: diminished
    block ({ off (71) });

    // Fixed velocity, at the knob's value.
    ASSERT_EQ (controller().loadModuleIntoSlot (machineSlot, "Fixed Velocity", {}), "");
    slotModule()->setParameter (0, 90.0);
    const auto fixed = block ({ on (40, 1, 20) });
    ASSERT_EQ (startedPitches (fixed), (std::set<int> { 40 }));
    for (const auto& m : fixed)
        if ((m[0] & 0xf0) == 0x90 && m[2] > 0)
            EXPECT_EQ (m[2], 90);
    block ({ off (40) });

    // The lowest note only.
    ASSERT_EQ (controller().loadModuleIntoSlot (machineSlot, "Lowest note in bassrange", {}), "");
    EXPECT_EQ (startedPitches (block ({ on (45) })), (std::set<int> { 45 }));
    const auto lower = block ({ on (40) });
    EXPECT_EQ (startedPitches (lower), (std::set<int> { 40 }));
    EXPECT_EQ (endedPitches (lower), (std::set<int> { 45 }));
    EXPECT_TRUE (startedPitches (block ({ on (50) })).empty());
    block ({ off (40), off (45), off (50) });

    // Low and high strings on two channels.
    ASSERT_EQ (controller().loadModuleIntoSlot (machineSlot, "Channel Split", {}), "");
    EXPECT_EQ (started (block ({ on (45), on (55) })), (std::set<std::pair<int, int>> { { 1, 45 }, { 2, 55 } }));
    block ({ off (45), off (55) });
}

TEST_F (DefaultMachinesInThePlugin, WidgetValuesComeBackWithTheMachinesSavedState)
{
    runStartUp();
    ASSERT_EQ (controller().loadModuleIntoSlot (machineSlot, "Palm Mute Dynamics", {}), "");
    auto module = slotModule();
    ASSERT_EQ (module->getNumParameters(), 4);

    // The widgets as the generic editor sees them.
    const struct
    {
        int kind;
        double minimum, maximum, step;
    } shapes[] = { { 1, 0, 0, 0 }, { 0, 0, 127, 1 }, { 0, 0, 2, 0.1 }, { 0, 1, 2, 1 } };
    for (int i = 0; i < 4; ++i)
    {
        double minimum = -1, maximum = -1, step = -1;
        bool discrete = true;
        module->getParameterRange (i, minimum, maximum, step, discrete);
        EXPECT_EQ (module->getParameterKind (i), shapes[i].kind) << i;
        EXPECT_EQ (minimum, shapes[i].minimum) << i;
        EXPECT_EQ (maximum, shapes[i].maximum) << i;
        EXPECT_EQ (step, shapes[i].step) << i;
    }

    module->setParameter (1, 74.0);
    module->setParameter (2, 1.5);
    module->setParameter (3, 2.0);
    EXPECT_EQ (module->getParameterText (3), "Yes");

    // A patch keeps each slot's module name and state; restoring loads the module with its state.
    juce::MemoryBlock saved;
    module->getState (saved);
    module = nullptr;

    stop();
    start();
    runStartUp();
    ASSERT_EQ (controller().loadModuleIntoSlot (machineSlot, "Palm Mute Dynamics", saved.toBase64Encoding()), "");

    const auto restored = slotModule();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getName(), "Palm Mute Dynamics");
    EXPECT_EQ (restored->getParameterText (1), "74");
    EXPECT_EQ (restored->getParameterText (2), "1.5");
    EXPECT_EQ (restored->getParameterText (3), "Yes");
}
