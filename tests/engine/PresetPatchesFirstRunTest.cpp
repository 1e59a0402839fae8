// The preset patches a first run of the bass edition writes, as the controller sees them: the
// patches folder and the patch list afterwards, each file byte for byte what a save of its patch
// writes, the built-in patches loading without their files, a later run that leaves the user's
// patches alone (edited or deleted), settings lost or copied from another machine, and eight
// instances making their first run at the same moment.

#include "engine/CorvellaInterface.h"
#include "engine/PatchLibrary.h"
#include "model/ShippedFiles.h"
#include "rack/PatchTreeValues.h"
#include "support/GuiEnvironment.h"
#include "support/PatchDocument.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>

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

/** What a folder's hidden list of shipped files holds: the version line and the files' lines. */
struct ShippedList
{
    juce::String version;
    int files = 0;
};

ShippedList readShippedList (const juce::File& folder)
{
    ShippedList list;
    juce::StringArray lines;
    lines.addLines (folder.getChildFile (ShippedFiles::shippedListName).loadFileAsString());

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields.size() == 2 && fields[0] == "version")
            list.version = fields[1];
        else if (fields.size() == 3)
            ++list.files;
    }

    return list;
}

int countPatchFiles (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFiles, "*.opatch");
}

int countLinesContaining (const juce::String& text, const juce::String& part)
{
    juce::StringArray lines;
    lines.addLines (text);
    int count = 0;

    for (const auto& line : lines)
        count += line.contains (part) ? 1 : 0;

    return count;
}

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

        // Each file is byte for byte what a save of its patch writes: no zero byte after the text.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ASSERT_GT (bytes.getSize(), 0u);
        EXPECT_EQ (std::memchr (bytes.getData(), 0, bytes.getSize()), nullptr) << file.getFileName();
        const auto document = juce::parseXML (file);
        ASSERT_NE (document, nullptr) << file.getFileName();
        EXPECT_EQ (PatchLibrary::makeFileBytes (*document), bytes) << file.getFileName();
        EXPECT_TRUE (bytes.toString().endsWith ("</patch>\r\n")) << file.getFileName();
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
    // Without its settings a start finds in the folders themselves that this version's presets and
    // machines are there: it writes none, so the user's edits and deletions stay.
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
        {
            auto controller = makeController();
            controller->createPresetPatches(); // the user's restore: every preset as it ships
        }
        ASSERT_TRUE (pianoman.replaceWithText (editedPatch));
        ASSERT_TRUE (harmonizer.replaceWithText (editedScript));
        ASSERT_TRUE (weeping.deleteFile());
        ASSERT_TRUE (c.loseSettings());

        makeController().reset();

        EXPECT_EQ (pianoman.loadFileAsString(), editedPatch);
        EXPECT_EQ (harmonizer.loadFileAsString(), editedScript);
        EXPECT_FALSE (weeping.exists()) << "a deleted preset stays deleted";
    }

    settingsFile.deleteRecursively();
}
#endif

#if ! PELVANORE_GUITAR_EDITION
TEST_F (PresetPatchesFirstRun, SettingsCopiedFromAnotherMachineStillGetThePresetsOnce)
{
    // Settings in which this version's terms are accepted, made on a machine whose folders are not
    // here.
    juce::String copied;
    {
        fixtures::TemporaryHome other;
        makeController()->getSettings()->setValue ("eula-plugin", "1.2.1");
        copied = other.getMakerFolder().getChildFile ("Dunmerro.settings").loadFileAsString();
    }

    ASSERT_TRUE (copied.contains ("eula-plugin"));
    const auto settingsFile = home.getMakerFolder().getChildFile ("Dunmerro.settings");
    ASSERT_TRUE (home.getMakerFolder().createDirectory().wasOk());
    ASSERT_TRUE (settingsFile.replaceWithText (copied));

    makeController().reset();
    EXPECT_EQ (countPatchFiles (patches()), 12);
    EXPECT_EQ (readShippedList (patches()).version, "1.2.1");
    EXPECT_EQ (readShippedList (patches()).files, 12);
    EXPECT_EQ (readShippedList (home.getMakerFolder().getChildFile ("MIDIMachines")).version, "1.2.1");

    // Once: the starts after it, with these settings or with the copy again, keep what the user
    // deleted and edited.
    const auto canon = patches().getChildFile ("Canon in D.opatch");
    const auto weeping = patches().getChildFile ("Weeping.opatch");
    const juce::String edited ("<patch><legato value=\"5\"/></patch>");
    ASSERT_TRUE (canon.deleteFile());
    ASSERT_TRUE (weeping.replaceWithText (edited));

    for (const bool copyAgain : { false, true })
    {
        SCOPED_TRACE (copyAgain ? "settings copied again" : "the same settings");

        if (copyAgain)
            ASSERT_TRUE (settingsFile.replaceWithText (copied));

        makeController().reset();
        EXPECT_FALSE (canon.exists());
        EXPECT_EQ (weeping.loadFileAsString(), edited);
        EXPECT_EQ (countPatchFiles (patches()), 11);
    }

    // A later version writes its presets once more where they are still as shipped: the deleted
    // one stays deleted, the edited one stays as the user left it.
    std::make_unique<CorvellaInterface> (nullptr, "Dunmerro", "1.2.2", "VST3", "Reaper", 1, "VST3 (1)").reset();
    EXPECT_FALSE (canon.exists());
    EXPECT_EQ (weeping.loadFileAsString(), edited);
    EXPECT_EQ (countPatchFiles (patches()), 11);
    EXPECT_EQ (readShippedList (patches()).version, "1.2.2");

    const auto log = home.getMakerFolder().getChildFile ("Dunmerro Log VST3.txt").loadFileAsString();
    EXPECT_EQ (countLinesContaining (log, "Creating Preset Patches"), 2) << "1.2.1 once, 1.2.2 once";
}

namespace
{
constexpr const char* firstRunGoVariable = "PELVANORE_FIRST_RUN_GO";
constexpr int instancesAtOnce = 8;
constexpr int instanceTimeoutMs = 120000;

/** One of the instances of the next tests: this test program run again with only this test, in
    the home the parent made, starting its instance as soon as the parent's go file exists. */
class PresetPatchesFirstRunChild : public GuiTest
{
};
} // namespace

TEST_F (PresetPatchesFirstRunChild, StartsOneInstanceOnTheGoFile)
{
    const char* go = std::getenv (firstRunGoVariable);

    if (go == nullptr)
        GTEST_SKIP() << "runs only as an instance started by the first-run tests";

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) instanceTimeoutMs;

    while (! juce::File (go).exists())
    {
        ASSERT_LT (juce::Time::getMillisecondCounter(), deadline) << "no go file";
        juce::Thread::sleep (1);
    }

    std::make_unique<CorvellaInterface> (nullptr, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)").reset();
    ASSERT_TRUE (juce::File (go).getSiblingFile ("ran-" + juce::String (getpid())).create());
}

namespace
{
/** Eight instances (processes, as eight hosts) making their first run in one fresh home at the same
    moment, rounds times: each round ends with every preset, every example machine and each one's
    digest in their folders' lists. */
void startEightFirstRunsAtOnce (int rounds)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        fixtures::TemporaryHome fresh;
        const auto go = fresh.getHome().getChildFile ("go");
        juce::OwnedArray<juce::ChildProcess> instances;

        setenv (firstRunGoVariable, go.getFullPathName().toRawUTF8(), 1);

        for (int i = 0; i < instancesAtOnce; ++i)
            if (! instances.add (new juce::ChildProcess())
                      ->start (juce::StringArray { program, "--gtest_filter=PresetPatchesFirstRunChild.*" }, 0))
                ADD_FAILURE() << "instance " << i << " did not start";

        unsetenv (firstRunGoVariable);
        ASSERT_TRUE (go.create());

        for (auto* instance : instances)
        {
            EXPECT_TRUE (instance->waitForProcessToFinish (instanceTimeoutMs));
            instance->kill();
            EXPECT_EQ (instance->getExitCode(), 0u);
        }

        const auto patches = fresh.getMakerFolder().getChildFile ("BassPatches");
        const auto machines = fresh.getMakerFolder().getChildFile ("MIDIMachines");
        EXPECT_EQ (countPatchFiles (patches), 12);
        EXPECT_EQ (readShippedList (patches).files, 12);
        EXPECT_EQ (readShippedList (patches).version, "1.2.1");
        EXPECT_EQ (readShippedList (machines).files, 14);
        EXPECT_EQ (readShippedList (machines).version, "1.2.1");

        EXPECT_EQ (fresh.getHome().getNumberOfChildFiles (juce::File::findFiles, "ran-*"), instancesAtOnce);
    }
}

class PresetPatchesFirstRunLong : public PresetPatchesFirstRun
{
};
} // namespace

TEST_F (PresetPatchesFirstRun, EightInstancesStartingAtOnceKeepEveryDigest)
{
    startEightFirstRunsAtOnce (2);
}

TEST_F (PresetPatchesFirstRunLong, EightInstancesStartingAtOnceKeepEveryDigest)
{
    startEightFirstRunsAtOnce (50);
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
