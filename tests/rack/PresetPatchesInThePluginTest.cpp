// The shipped patches in the rack of the whole plug-in processor, as a new user meets them: a
// fresh install starts with the built-in "Rhodes", and each preset the first run wrote loads every
// module it names into its slot, with the synth program and script knob it was written with, and
// plays a note the host sends.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "rack/PatchSlots.h"
#include "rack/RackSlots.h"
#include "support/GuiEnvironment.h"
#include "support/PluginHost.h"
#include "support/ShippedPatches.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using fixtures::shipped::DocumentCase;
using fixtures::shipped::SlotCase;

class PresetPatchesInThePlugin : public GuiTest
{
protected:
    PresetPatchesInThePlugin() { host.runStartUp(); }

    CorvellaInterface& controller() { return host.controller(); }

    /** One host block with these messages; the largest magnitude of the audio it gives. */
    float block (const std::vector<juce::MidiMessage>& messages = {})
    {
        host.block (messages);
        return host.audio.getMagnitude (0, host.blockSize);
    }

    /** The display name of the module in a slot; empty for an empty slot. */
    juce::String moduleIn (int slot)
    {
        auto module = controller().getPlayer()->getRackSlot (slot).getInstance();
        return module != nullptr ? PatchSlots::displayNameOf (*module) : juce::String();
    }

    void expectRack (const DocumentCase& patch)
    {
        for (const auto& info : RackSlots::table)
        {
            juce::String expected;
            const SlotCase* named = nullptr;

            for (const auto& slot : patch.slots)
                if (juce::String (slot.key) == info.key)
                    named = &slot;

            if (named != nullptr)
                expected = named->module;

            EXPECT_EQ (moduleIn (info.slot), expected) << info.key;

            if (named == nullptr)
                continue;

            auto module = controller().getPlayer()->getRackSlot (info.slot).getInstance();

            if (module == nullptr)
                continue;

            if (named->kind == SlotCase::program)
                EXPECT_EQ (module->getCurrentProgramName(), named->text) << info.key;

            if (named->kind == SlotCase::knob)
                EXPECT_NEAR (module->getParameter (0), named->knobValue, 1.0e-9) << info.key;
        }
    }

    fixtures::TemporaryHome home;
    fixtures::PluginHost host;
};

const DocumentCase& shipped (const juce::String& name)
{
    for (const auto& patch : fixtures::shipped::documents())
        if (name == patch.name)
            return patch;

    throw std::runtime_error ("no such patch");
}
} // namespace

TEST_F (PresetPatchesInThePlugin, AFreshInstallStartsWithRhodes)
{
    EXPECT_EQ (controller().getCurrentPatchName(), "Rhodes");
    expectRack (shipped ("Rhodes"));
    EXPECT_FLOAT_EQ (controller().getControlValue (Controls::velocityTone), 0.75f);
}

#if ! PELVANORE_GUITAR_EDITION
TEST_F (PresetPatchesInThePlugin, EveryPresetFillsTheSlotsItNamesAndPlaysANote)
{
    for (const auto& patch : fixtures::shipped::documents())
    {
        if (patch.builtIn)
            continue;

        SCOPED_TRACE (patch.name);
        juce::String problems;
        ASSERT_TRUE (controller().loadPatch (patch.name, problems));
        EXPECT_EQ (problems, "");
        EXPECT_EQ (controller().getCurrentPatchName(), patch.name);
        expectRack (patch);

        // A preset with an instrument sounds when the host plays a low note. The Bassline machine
        // passes only bass notes played harder than its threshold, which a host's note does not
        // reach through this preset's velocity gain; it passes nothing else.
        if (moduleIn (5).isEmpty() || moduleIn (0) == "Bassline")
            continue;

        float loudest = block ({ juce::MidiMessage::noteOn (1, 33, (juce::uint8) 127) });

        for (int i = 0; i < 100; ++i)
            loudest = std::max (loudest, block());

        block ({ juce::MidiMessage::noteOff (1, 33) });
        EXPECT_GT (loudest, 1.0e-4f);
        EXPECT_TRUE (std::isfinite (loudest));
    }
}
#endif
