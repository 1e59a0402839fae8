// The download collaborator over a real controller: the instruments text goes into the setting
// "instruments", and a bank installed into "SampleBanks" is listed as "NAME (SFZ)" once the row
// reports it.

#include "ui/bridge/ControllerDownloads.h"

#include "engine/CorvellaInterface.h"
#include "rack/ModuleCatalogue.h"
#include "rack/PluginDisplayName.h"
#include "rack/settings/SettingsKeys.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
bool listsInstrument (const ModuleCatalogue& catalogue, const juce::String& name)
{
    for (const auto& entry : catalogue.getList (ModuleCatalogue::List::instruments).getTypes())
        if (pluginDisplayName (entry) == name)
            return true;

    return false;
}
} // namespace

class ControllerDownloadsTest : public fixtures::StyledTest
{
};

TEST_F (ControllerDownloadsTest, AnInstalledBankIsListedAtOnceAndTheInstrumentsTextIsStored)
{
    CorvellaInterface controller (&style, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    ControllerDownloads downloads (controller);

    downloads.setInstrumentsSetting ("Bass;Piano");
    EXPECT_EQ (controller.getSettings()->getValue (SettingsKeys::instruments), "Bass;Piano");
    EXPECT_EQ (downloads.getMachineIdentifier().length(), 18);

    const auto bank = controller.getUserFolder ("SampleBanks").getChildFile ("Downloaded Strings");
    controller.rebuildModuleLists();
    EXPECT_FALSE (listsInstrument (controller.getCatalogue(), "Downloaded Strings (SFZ)"));

    ASSERT_TRUE (bank.createDirectory());
    ASSERT_TRUE (bank.getChildFile ("Downloaded Strings.sfz").replaceWithText ("<region> sample=tone.wav\n"));
    downloads.sampleBankInstalled();
    EXPECT_TRUE (listsInstrument (controller.getCatalogue(), "Downloaded Strings (SFZ)"));

    bank.deleteRecursively();
}
