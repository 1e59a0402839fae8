// MIDI machines in the rack of the whole plug-in processor, driven as a host drives it: host MIDI
// notes and controllers in, the plug-in's MIDI out. Modules reach their slots through the
// controller's slot loading, by the names the catalogue lists.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "midimachines/MidiMonitorProcessor.h"
#include "rack/RackSlots.h"
#include "shell/MCPlugin.h"
#include "support/GuiEnvironment.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = fixtures::MidiBytes;

constexpr double machineRate = 44100.0;
constexpr int machineBlockSize = 512;

Bytes bytesOf (const juce::MidiMessage& message)
{
    return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
}

class MachinesInThePlugin : public GuiTest
{
protected:
    MachinesInThePlugin() { host.runStartUp(); }

    CorvellaInterface& controller() { return host.controller(); }

    /** One host block with these messages; the MIDI the plug-in sends, as bytes. */
    std::vector<Bytes> block (const std::vector<juce::MidiMessage>& messages = {}) { return host.block (messages); }

    static bool contains (const std::vector<Bytes>& sent, const juce::MidiMessage& message)
    {
        return std::find (sent.begin(), sent.end(), bytesOf (message)) != sent.end();
    }

    /** Whether the plug-in sent a note-on (any velocity above 0) or a note-off of the pitch. */
    static bool startsNote (const std::vector<Bytes>& sent, int pitch)
    {
        for (const auto& m : sent)
            if (m.size() == 3 && (m[0] & 0xf0) == 0x90 && m[1] == pitch && m[2] > 0)
                return true;
        return false;
    }

    static bool endsNote (const std::vector<Bytes>& sent, int pitch)
    {
        for (const auto& m : sent)
            if (m.size() == 3 && m[1] == pitch && ((m[0] & 0xf0) == 0x80 || ((m[0] & 0xf0) == 0x90 && m[2] == 0)))
                return true;
        return false;
    }

    static juce::String describe (const std::vector<Bytes>& sent)
    {
        juce::StringArray lines;
        for (const auto& m : sent)
        {
            juce::String line;
            for (auto b : m)
                line << juce::String::toHexString (b) << " ";
            lines.add (line.trim());
        }
        return lines.joinIntoString (", ");
    }

    fixtures::TemporaryHome home;
    fixtures::PluginHost host { machineRate, machineBlockSize };
};
} // namespace

TEST_F (MachinesInThePlugin, SustainHoldsANoteOffUntilTheHostsPedalIsReleased)
{
    ASSERT_EQ (controller().loadModuleIntoSlot (0, "Sustain", {}), "");

    const auto pedal = [] (int value) { return juce::MidiMessage::controllerEvent (1, 64, value); };

    auto sent = block ({ pedal (127), juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100) });
    EXPECT_TRUE (startsNote (sent, 40)) << describe (sent);
    EXPECT_FALSE (contains (sent, pedal (127))) << "the machine takes its pedal";

    sent = block ({ juce::MidiMessage::noteOff (1, 40) });
    EXPECT_FALSE (endsNote (sent, 40)) << "the note is held while the pedal is down: " << describe (sent);

    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (endsNote (block(), 40));

    sent = block ({ pedal (0) });
    EXPECT_TRUE (endsNote (sent, 40)) << "the release ends the held note: " << describe (sent);

    // Without the machine the host's note-off ends the note at once.
    ASSERT_EQ (controller().loadModuleIntoSlot (0, {}, {}), "");
    block ({ juce::MidiMessage::noteOn (1, 45, (juce::uint8) 90) });
    sent = block ({ pedal (127), juce::MidiMessage::noteOff (1, 45) });
    EXPECT_TRUE (endsNote (sent, 45)) << describe (sent);
}

TEST_F (MachinesInThePlugin, TheMidiMonitorsLogIsTheMidiThePlayerSends)
{
    ASSERT_EQ (controller().loadModuleIntoSlot (RackSlots::find ("tool")->slot, "MIDI Monitor", {}), "");
    const auto module = controller().getPlayer()->getRackSlot (RackSlots::find ("tool")->slot).getInstance();
    auto* monitor = dynamic_cast<MidiMonitorProcessor*> (module.get());
    ASSERT_NE (monitor, nullptr);

    const std::vector<std::vector<juce::MidiMessage>> blocks {
        { juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100) },
        {},
        { juce::MidiMessage::noteOn (1, 43, (juce::uint8) 80), juce::MidiMessage::controllerEvent (1, 7, 90) },
        { juce::MidiMessage::noteOff (1, 40) },
        { juce::MidiMessage::noteOff (1, 43) },
    };

    size_t totalSent = 0;

    for (const auto& messages : blocks)
    {
        const auto sent = block (messages);

        std::vector<Bytes> logged;
        juce::MidiMessage message;
        while (monitor->readLoggedMessages (&message, 1) == 1)
            logged.push_back (bytesOf (message));

        EXPECT_EQ (logged, sent);
        totalSent += sent.size();
    }

    EXPECT_GE (totalSent, 5u); // two notes started and ended, and the controller
}

TEST_F (MachinesInThePlugin, ASlotTakesAModuleByItsListedNameOrByTheNameTheFactoryKnows)
{
    auto& c = controller();
    auto* player = c.getPlayer();

    const struct
    {
        const char* key;
        const char* name;
        const char* made;
    } cases[] = {
        { "midimachine1", "Transposer", "Transposer" },
        { "midimachine2", "Bassline only", "Bassline only" }, // not listed, made by name
        { "tool", "Piano Keys", "Keyboard" },                 // the factory's second name
        { "tool", "Oscilloscope", "Oscilloscope" },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const int slot = RackSlots::find (k.key)->slot;
        ASSERT_EQ (c.loadModuleIntoSlot (slot, k.name, {}), "");
        const auto module = player->getRackSlot (slot).getInstance();
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (module->getName(), k.made);
        EXPECT_TRUE (module->prepared.load()) << "prepared before the render thread saw it";
    }

    // A name nothing makes leaves the slot as it was, and says why.
    const auto before = player->getRackSlot (0).getInstance();
    EXPECT_EQ (c.loadModuleIntoSlot (0, "Transposr", {}), "there is no module called \"Transposr\"");
    EXPECT_EQ (player->getRackSlot (0).getInstance(), before);

    // The empty name empties the slot.
    EXPECT_EQ (c.loadModuleIntoSlot (0, {}, {}), "");
    EXPECT_FALSE (player->getRackSlot (0).hasInstance());
}

TEST_F (MachinesInThePlugin, AModuleLoadsWithItsSavedState)
{
    auto& c = controller();
    ASSERT_EQ (c.loadModuleIntoSlot (0, "Transposer", {}), "");
    auto first = c.getPlayer()->getRackSlot (0).getInstance();
    first->setParameter (0, 0.75); // Octaves +1
    first->setParameter (1, 0.25); // Semitones -6

    juce::MemoryBlock state;
    first->getState (state);

    ASSERT_EQ (c.loadModuleIntoSlot (1, "Transposer", state.toBase64Encoding()), "");
    const auto second = c.getPlayer()->getRackSlot (1).getInstance();
    EXPECT_EQ (second->getParameterText (0), "+1");
    EXPECT_EQ (second->getParameterText (1), "-6");

    // A state that does not decode leaves the module as the factory made it.
    ASSERT_EQ (c.loadModuleIntoSlot (2, "Transposer", "not base 64 at all!"), "");
    EXPECT_EQ (c.getPlayer()->getRackSlot (2).getInstance()->getParameterText (0), "0");
}
