// Putting modules into rack slots: the slot loader makes a module through the engine's factory,
// gives it its state and prepares it on the message thread before the render thread can see it;
// a failed load keeps what the slot held. The player prepares its modules when the host prepares
// it, so that no block prepares a module on the render thread.

#include "engine/PluginManager.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "support/GuiEnvironment.h"
#include "support/TestModules.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
class SlotLoadingTest : public GuiTest
{
protected:
    SlotLoadingTest()
    {
        folder.createDirectory();
        logger = std::make_unique<juce::FileLogger> (folder.getChildFile ("log.txt"), "", -1);
        engine = new TarvexEngine (folder.getFullPathName(),
                                   [this] (const juce::String& line) { logger->logMessage (line); });
    }

    ~SlotLoadingTest() override
    {
        engine = nullptr;
        logger = nullptr;
        folder.deleteRecursively();
    }

    TarvexPlayer& player() { return *engine->getPlayer(); }

    static juce::PluginDescription named (const juce::String& identifier, const juce::String& format = {})
    {
        juce::PluginDescription description;
        description.fileOrIdentifier = identifier;
        description.pluginFormatName = format;
        return description;
    }

    juce::File folder { fixtures::makeTemporaryFolder ("pelvanore-slots-") };
    std::unique_ptr<juce::FileLogger> logger;
    TarvexEngine::Ptr engine;
};
} // namespace

TEST_F (SlotLoadingTest, AFailedLoadKeepsTheModuleTheSlotHeldAndSaysWhy)
{
    auto& slot = player().getRackSlot (slotIndex (RackSlot::midiMachine1));
    const VSTHostProcessor::Ptr old (new fixtures::MarkingModule (2, 2));
    slot.setInstance (old, 2);

    const struct
    {
        const char* identifier;
        const char* format;
        const char* error;
    } cases[] = {
        { "No Such Module", "", "there is no module called \"No Such Module\"" },
        { "/plugins/x.vst3", "VST9", "there is no VST9 module \"/plugins/x.vst3\"" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (slot.loadModule (*engine, named (c.identifier, c.format), {}, 2), c.error) << c.identifier;
        EXPECT_EQ (slot.getInstance(), old);
    }
}

TEST_F (SlotLoadingTest, ThePlayerPreparesItsModulesWhenTheHostPreparesIt)
{
    auto* module = new fixtures::MarkingModule (2, 2);
    player().getRackSlot (slotIndex (RackSlot::amp)).setInstance (module, 2);
    ASSERT_EQ (module->prepareCalls, 0);

    engine->prepare (96000, 256);
    EXPECT_EQ (module->prepareCalls, 1);
    EXPECT_EQ (module->preparedRate, 96000);
    EXPECT_EQ (module->preparedBlockSize, TarvexPlayer::maxBlockSamples);

    // A block then finds it prepared: nothing prepares on the render thread.
    juce::AudioBuffer<float> input (2, 256), output (2, 256);
    input.clear();
    juce::MidiBuffer midi;
    engine->processBlock (input, output, midi, nullptr);
    EXPECT_EQ (module->prepareCalls, 1);
    EXPECT_EQ (module->blocks, 1);
}
