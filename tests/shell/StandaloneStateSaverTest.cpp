// The Standalone's saved state follows the patch chosen last: after each patch the user or a program
// change loads, the state is saved again, naming the patch, so a Standalone that is then killed
// restores the patch chosen last; the start-up's own restore saves nothing; once the saver is gone
// nothing is saved.

#include "shell/StandaloneStateSaver.h"
#include "shell/MCPlugin.h"

#include "support/GuiEnvironment.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
class StandaloneStateSaverTest : public GuiTest
{
protected:
    fixtures::TemporaryHome home;
    fixtures::PluginHost host;
};
} // namespace

TEST_F (StandaloneStateSaverTest, EachChosenPatchSavesTheStateNamingIt)
{
    juce::StringArray saved;
    auto saver = std::make_unique<StandaloneStateSaver> (host.controller(), [&] {
        juce::MemoryBlock state;
        host->getStateInformation (state);
        const auto tree = MCPlugin::readStateBlob (state.getData(), (int) state.getSize());
        saved.add (tree != nullptr ? tree->getStringAttribute ("name") : "(no state)");
    });

    host.runStartUp();
    EXPECT_TRUE (saved.isEmpty()) << "the start-up's own restore";

    juce::String error;
    ASSERT_TRUE (host.controller().loadPatch ("Default", error));
    ASSERT_TRUE (host.controller().loadPatch ("Rhodes", error));
    EXPECT_EQ (saved, juce::StringArray ({ "Default", "Rhodes" }));

    // A program change's patch, loaded on the heartbeat.
    const auto& names = host.controller().getPatchFiles (true);
    host.block ({ juce::MidiMessage::programChange (1, 0) });

    for (int beat = 0; beat <= CorvellaInterface::programChangeUpdates; ++beat)
        host->getHeartbeat().tick();

    juce::StringArray expected ({ "Default", "Rhodes" });
    expected.add (names[0]);
    EXPECT_EQ (saved, expected);

    saver = nullptr;
    ASSERT_TRUE (host.controller().loadPatch ("Default", error));
    EXPECT_EQ (saved.size(), 3) << "nothing is saved once the saver is gone";
}
