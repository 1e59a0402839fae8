// The preset patches a first run of the bass edition writes, as the controller sees them: the
// patches folder and the patch list afterwards, the built-in patches loading without their
// files, and a later run that leaves the user's patches alone.

#include "engine/CorvellaInterface.h"
#include "model/ShippedFiles.h"
#include "rack/PatchTreeValues.h"
#include "support/GuiEnvironment.h"
#include "support/PatchDocument.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
class PresetPatchesFirstRun : public GuiTest
{
protected:
    std::unique_ptr<CorvellaInterface> makeController()
    {
        return std::make_unique<CorvellaInterface> (nullptr, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    }

    juce::File patches() const { return home.getMakerFolder().getChildFile ("BassPatches"); }

    fixtures::TemporaryHome home;
};

const juce::StringArray presetNames { "Bassline Playalong", "Canon in D",     "Bass Jazz",    "Weeping",
                                      "Bass Synth",         "Sub bass",       "Drawbar Bass", "Glide Synth",
                                      "Deep Feedback",      "Fretless Synth", "Percussive",   "Pianoman" };
} // namespace

#if ! PELVANORE_GUITAR_EDITION
TEST_F (PresetPatchesFirstRun, WritesTheTwelvePresetsAndListsThemWithTheBuiltInPatches)
{
    auto controller = makeController();

    juce::StringArray files;

    // Beside them, the record of what was shipped.
    EXPECT_TRUE (patches().getChildFile (ShippedFiles::shippedListName).existsAsFile());

    for (const auto& file : patches().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
    {
        if (file.getFileName() == ShippedFiles::shippedListName)
            continue;

        files.add (file.getFileName());

        // Each file is the patch's text and a zero byte.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ASSERT_GT (bytes.getSize(), 0u);
        EXPECT_EQ (static_cast<const char*> (bytes.getData())[bytes.getSize() - 1], 0) << file.getFileName();
    }

    files.sort (false);
    juce::StringArray expected;

    for (const auto& name : presetNames)
        expected.add (name + ".opatch");

    expected.sort (false);
    EXPECT_EQ (files, expected);

    // The script machine the presets name is there for them.
    EXPECT_TRUE (home.getMakerFolder().getChildFile ("MIDIMachines/Add Bass Note.lua").existsAsFile());

    EXPECT_EQ (controller->getPatchFiles (true),
               juce::StringArray ({ "Bass Jazz", "Bass Synth", "Bassline Playalong", "Canon in D", "Deep Feedback",
                                    "Default", "Drawbar Bass", "Fretless Synth", "Glide Synth", "Percussive",
                                    "Pianoman", "Rhodes", "Sub bass", "Weeping" }));

    // Every preset reads back as a patch.
    for (const auto& name : presetNames)
    {
        juce::String error;
        EXPECT_TRUE (controller->loadPatch (name, error)) << name << ": " << error;
        EXPECT_EQ (controller->getCurrentPatchName(), name);
        EXPECT_TRUE (readTreeValue (fixtures::patchDocumentOf (*controller), "description").isNotEmpty()) << name;
    }
}

TEST_F (PresetPatchesFirstRun, ALaterRunKeepsTheUsersChangesToPresets)
{
    makeController().reset();

    // The terms not yet accepted: this version's presets were written once, and stay as the user
    // left them.
    {
        const auto edited = patches().getChildFile ("Bass Jazz.opatch");
        ASSERT_TRUE (edited.replaceWithText ("<patch><legato value=\"9\"/></patch>"));
        makeController().reset();
        EXPECT_EQ (edited.loadFileAsString(), "<patch><legato value=\"9\"/></patch>");
    }

    // The terms accepted: the next run is no first run.
    {
        auto controller = makeController();
        controller->getSettings()->setValue ("eula-plugin", "1.2.1");
    }

    const auto weeping = patches().getChildFile ("Weeping.opatch");
    ASSERT_TRUE (weeping.replaceWithText ("<patch><legato value=\"7\"/></patch>"));
    ASSERT_TRUE (patches().getChildFile ("Canon in D.opatch").deleteFile());

    auto controller = makeController();
    EXPECT_EQ (weeping.loadFileAsString(), "<patch><legato value=\"7\"/></patch>");
    EXPECT_FALSE (patches().getChildFile ("Canon in D.opatch").exists());

    // Asked for again, the presets come back as they ship.
    controller->createPresetPatches();
    EXPECT_TRUE (patches().getChildFile ("Canon in D.opatch").existsAsFile());
    EXPECT_TRUE (weeping.loadFileAsString().contains ("Legato can make most synths glide"));
}
#endif

#if ! PELVANORE_GUITAR_EDITION
TEST_F (PresetPatchesFirstRun, ALostSettingsFileNeverCostsTheUsersEdits)
{
    // Without its settings a start is a first run again: it writes the presets and machines that
    // are missing, and none the user edited.
    const auto settingsFile = home.getMakerFolder().getChildFile ("Dunmerro.settings");
    const auto pianoman = patches().getChildFile ("Pianoman.opatch");
    const auto harmonizer = home.getMakerFolder().getChildFile ("MIDIMachines/Harmonizer.lua");
    const auto weeping = patches().getChildFile ("Weeping.opatch");
    const juce::String editedPatch ("<patch><legato value=\"3\"/></patch>"), editedScript ("-- my harmonizer");

    struct Case
    {
        const char* label;
        std::function<bool()> loseSettings;
    };

    const Case cases[] = {
        { "missing", [&] { return settingsFile.deleteFile(); } },
        { "empty", [&] { return settingsFile.replaceWithText (""); } },
        { "unreadable", [&] { return settingsFile.replaceWithText ("\x01 these are no settings"); } },
        { "a folder", [&] { return settingsFile.deleteFile() && settingsFile.createDirectory().wasOk(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        settingsFile.deleteRecursively();
        makeController().reset();
        ASSERT_TRUE (pianoman.replaceWithText (editedPatch));
        ASSERT_TRUE (harmonizer.replaceWithText (editedScript));
        ASSERT_TRUE (weeping.deleteFile());
        ASSERT_TRUE (c.loseSettings());

        makeController().reset();

        EXPECT_EQ (pianoman.loadFileAsString(), editedPatch);
        EXPECT_EQ (harmonizer.loadFileAsString(), editedScript);
        EXPECT_TRUE (weeping.existsAsFile()) << "a missing preset comes back";
    }

    settingsFile.deleteRecursively();
}
#endif

TEST_F (PresetPatchesFirstRun, BuiltInPatchesLoadWithoutTheirFiles)
{
    auto controller = makeController();

    // Files of the built-in names hold other patches; loading the names never reads them.
    patches().createDirectory();
    const juce::String other ("<patch><midimachine1 value=\"Sustain\"/><description value=\"mine\"/></patch>");

    for (const auto* name : { "Default", "Rhodes", "Test Piano", "rhodes" })
        ASSERT_TRUE (patches().getChildFile (juce::String (name) + ".opatch").replaceWithText (other));

    const char* const defaultText =
        "The Default patch has no modules loaded and thus will not output any sound. Add modules above.";

    const struct
    {
        const char* name;
        const char* description;
        const char* firstMachine;
    } cases[] = {
        { "Default", defaultText, "" },
        { "", defaultText, "" },
        { "Rhodes", "The built-in Rhodes instrument.", "" },
        { "Test Piano", "The built-in Piano.", "Sustain" },
        { "rhodes", "mine", "Sustain" }, // an ordinary patch file
    };

    for (const auto& c : cases)
    {
        juce::String error;
        ASSERT_TRUE (controller->loadPatch (c.name, error)) << c.name << ": " << error;
        EXPECT_EQ (readTreeValue (fixtures::patchDocumentOf (*controller), "description"), c.description) << c.name;
        EXPECT_EQ (readTreeValue (fixtures::patchDocumentOf (*controller), "midimachine1"), c.firstMachine) << c.name;
    }
}
