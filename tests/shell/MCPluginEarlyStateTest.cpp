// A host may save the plug-in's state at any moment after it made the instance, also before the
// start-up has restored the rack (hosts save as soon as the instance exists, before its first
// second): whatever moment the state is taken, a fresh instance restoring it starts with the rack
// the first instance started with, and taking it early leaves the settings' start-up patch alone.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "rack/PatchSlots.h"
#include "shell/MCPlugin.h"

#include "support/GuiEnvironment.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
/** The display name of every processed slot's module, empty for an empty slot. */
juce::StringArray rackOf (fixtures::PluginHost& host)
{
    juce::StringArray names;

    for (int slot = 0; slot < numProcessedSlots; ++slot)
    {
        const auto module = host.controller().getPlayer()->getRackSlot (slot).getInstance();
        names.add (module != nullptr ? PatchSlots::displayNameOf (*module) : juce::String());
    }

    return names;
}

juce::MemoryBlock stateOf (fixtures::PluginHost& host)
{
    juce::MemoryBlock state;
    host->getStateInformation (state);
    return state;
}

class MCPluginEarlyState : public GuiTest
{
protected:
    fixtures::TemporaryHome home;
};
} // namespace

TEST_F (MCPluginEarlyState, AStateTakenAtAnyStartUpTickRestoresTheStartUpRackInAFreshInstance)
{
    // 0: at once; 1: after the module lists (about 1 s); 2: after the rack's restore; then later.
    for (int ticksBeforeSave = 0; ticksBeforeSave <= 4; ++ticksBeforeSave)
    {
        SCOPED_TRACE ("state taken after " + juce::String (ticksBeforeSave) + " start-up ticks");
        juce::MemoryBlock state;
        juce::StringArray startUpRack;

        {
            fixtures::PluginHost first;

            for (int tick = 0; tick < ticksBeforeSave; ++tick)
                first->timerCallback();

            state = stateOf (first);
            first.runStartUp();
            startUpRack = rackOf (first);
        }

        ASSERT_FALSE (startUpRack.joinIntoString ("").isEmpty()) << "the start-up patch fills slots";

        fixtures::PluginHost second;
        second->setStateInformation (state.getData(), (int) state.getSize());
        second.runStartUp();

        EXPECT_EQ (rackOf (second).joinIntoString (" | "), startUpRack.joinIntoString (" | "));
    }
}

TEST_F (MCPluginEarlyState, AStateTakenAtOnceHoldsTheSettingsPatchAndLeavesTheSettingsAlone)
{
    fixtures::PluginHost first;
    auto& settings = *first.controller().getSettings();
    ASSERT_TRUE (first.controller().createPatch ("Early Bird", false));
    ASSERT_TRUE (first.controller()
                     .getPatchLibrary()
                     .getFile ("Early Bird")
                     .replaceWithText ("<patch><legato value=\"250\"/></patch>"));
    settings.setValue ("patch", "Early Bird");

    const auto state = stateOf (first);
    EXPECT_EQ (settings.getValue ("patch"), "Early Bird");

    const auto tree = MCPlugin::readStateBlob (state.getData(), (int) state.getSize());
    ASSERT_NE (tree, nullptr);
    EXPECT_EQ (tree->getChildByName ("legato")->getIntAttribute ("value"), 250);

    first.runStartUp();
    EXPECT_EQ (first.controller().getCurrentPatchName(), "Early Bird");
}
