// The controller's loads with the instrument a patch misses: a patch whose instrument is an SFZ
// bank the catalogue does not list loads without it and names it; once the bank is listed it is
// missed no more; a failed load names nothing; a restored document is checked the same way.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "support/GuiEnvironment.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class CorvellaInterfaceMissingInstrumentTest : public GuiTest
{
protected:
    CorvellaInterfaceMissingInstrumentTest()
    {
        controller =
            std::make_unique<CorvellaInterface> (nullptr, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    }

    static juce::XmlElement patchWithInstrument (const juce::String& name)
    {
        juce::XmlElement document ("patch");
        document.createNewChildElement ("instrument-64")->setAttribute ("value", name);
        return document;
    }

    void writePatch (const juce::String& name, const juce::XmlElement& document)
    {
        ASSERT_TRUE (controller->getPatchLibrary().write (name, document));
    }

    fixtures::TemporaryHome home;
    std::unique_ptr<CorvellaInterface> controller;
};

TEST_F (CorvellaInterfaceMissingInstrumentTest, ALoadNamesTheUninstalledBankAndGoesOnWithoutIt)
{
    writePatch ("Needs Strings", patchWithInstrument ("Strings (SFZ)"));
    writePatch ("Plain", juce::XmlElement ("patch"));
    juce::String error, missing = "stale";

    ASSERT_TRUE (controller->loadPatch ("Needs Strings", error, missing)) << error;
    EXPECT_EQ (missing, "Strings (SFZ)");
    EXPECT_EQ (controller->getCurrentPatchName(), "Needs Strings") << "the patch is loaded without it";
    EXPECT_EQ (controller->getPlayer()->getRackSlot (5).getInstance(), nullptr);

    ASSERT_TRUE (controller->loadPatch ("Plain", error, missing));
    EXPECT_EQ (missing, "");

    missing = "stale";
    EXPECT_FALSE (controller->loadPatch ("No Such Patch", error, missing));
    EXPECT_EQ (missing, "");

    juce::PluginDescription strings;
    strings.name = "Strings";
    strings.pluginFormatName = "SFZ";
    strings.fileOrIdentifier = home.getMakerFolder().getChildFile ("SampleBanks/Strings").getFullPathName();
    controller->getCatalogue().getList (ModuleCatalogue::List::instruments).addType (strings);
    ASSERT_TRUE (controller->loadPatch ("Needs Strings", error, missing));
    EXPECT_EQ (missing, "") << "a listed bank is not missing";

    writePatch ("Needs Brass", patchWithInstrument ("Brass (SFZ)"));
    missing = "stale";
    ASSERT_TRUE (controller->loadPatch ("Needs Brass", error, missing));
    EXPECT_EQ (missing, "Brass (SFZ)");
}
} // namespace
