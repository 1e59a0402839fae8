// The controller's patch files and recognition switching: patch names (the factory names, the
// protected names, and names that cannot be file names), create, save, rename and delete on the
// patches folder, a listed patch saved back where it lies (in its sub-folder), a save whose write
// fails keeping the old patch, the patch chosen last in the settings file at once (also over an
// overlapping instance's older choice), the patch XML and a saved patch's values (each the shortest
// text that reads back as its float), recognition on and off, the control panel's
// setters, and MIDI from the user interface through the engine's queue.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "support/GuiEnvironment.h"
#include "support/PatchDocument.h"
#include "support/ShortWrites.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
class PatchCountingObserver : public CorvellaInterfaceObserver
{
public:
    void patchChanged() override { ++changes; }

    int changes = 0;
};

class ControlTextRecorder : public CorvellaInterface::ControlObserver
{
public:
    void controlApplied (int id, float value) override
    {
        calls.add ("applied " + juce::String (id) + " " + juce::String (value));
    }
    void controlChanged (int id, float value) override
    {
        calls.add ("changed " + juce::String (id) + " " + juce::String (value));
    }

    juce::StringArray calls;
};

/** Makes the patches folder read-only for as long as it lives. A process running as root writes
    anywhere: this thread then acts on files as an unprivileged user. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (const juce::File& f)
        : folder (f)
    {
        folder.setReadOnly (true, false);

        if (geteuid() == 0)
            setfsuid (unprivilegedUser);
    }

    ~ReadOnlyFolder()
    {
        if (geteuid() == 0)
            setfsuid (0);

        folder.setReadOnly (false, false);
    }

private:
    static constexpr uid_t unprivilegedUser = 65534;
    juce::File folder;
};

class CorvellaInterfacePatchesTest : public GuiTest
{
protected:
    CorvellaInterfacePatchesTest()
    {
        controller =
            std::make_unique<CorvellaInterface> (nullptr, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
        controller->addObserver (&observer);
    }

    ~CorvellaInterfacePatchesTest() override
    {
        controller->removeObserver (&observer);
        controller = nullptr;
    }

    juce::File patches() const { return home.getMakerFolder().getChildFile ("BassPatches"); }
    juce::File patchFile (const juce::String& name) const { return patches().getChildFile (name + ".opatch"); }

    void writePatch (const juce::String& name, const juce::String& text)
    {
        patches().createDirectory();
        ASSERT_TRUE (patchFile (name).replaceWithText (text));
    }

    /** Loads the named patch, writing it as an empty patch first when it has no file. */
    void makeCurrent (const juce::String& name)
    {
        if (! patchFile (name).existsAsFile())
            writePatch (name, "<patch/>");

        juce::String error;
        ASSERT_TRUE (controller->loadPatch (name, error)) << error;
    }

    /** The setting "patch" as the settings file on disk holds it (empty when it holds none). */
    juce::String patchOnDisk() const
    {
        const auto document = juce::parseXML (controller->getSettings()->getFile());

        if (document != nullptr)
            for (auto* value : document->getChildIterator())
                if (value->getStringAttribute ("name") == "patch")
                    return value->getStringAttribute ("val");

        return {};
    }

    /** The file names in the patches folder, hidden ones included. */
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;

        for (const auto& f : patches().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    /** The engine's queue for MIDI from the user interface, emptied. */
    std::vector<juce::MidiMessage> takeQueuedMidi()
    {
        std::vector<juce::MidiMessage> messages;
        juce::MidiMessage message;

        while (controller->getEngine()->midiFifo->pop (&message, 1) == 1)
            messages.push_back (message);

        return messages;
    }

    static std::vector<int> bytesOf (const juce::MidiMessage& m)
    {
        return std::vector<int> (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }

    fixtures::TemporaryHome home;
    PatchCountingObserver observer;
    std::unique_ptr<CorvellaInterface> controller;
};

//==============================================================================
TEST (PatchNames, RefuseWhatCannotBeAFileName)
{
    // Dots inside a name are the name's own ("Groove...", "x..y"); "." and ".." are no names.
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        { "My Patch", true },
        { "004 _Fuzz", true },
        { "Rhodes", true },
        { "a.b", true },
        { "Default", true },
        { "trailing.", true },
        { "Groove...", true },
        { "Slap...", true },
        { "x..y", true },
        { "a..b", true },
        { "\xc3\xa9t\xc3\xa9", true },
        { "", false },
        { "a/b", true }, // "b" in the sub-folder "a"
        { "Live Set/Gig Tone C", true },
        { "/abs", false },
        { "a//b", false },
        { "a/", false },
        { "A/ /B", false }, // a part of blanks is no name
        { " ", false },
        { "Live Set /Gig Tone D", false }, // "Live Set " would stand beside "Live Set"
        { "Live Set/ Gig Tone D", false },
        { " Lead", false },
        { "Lead ", false },
        { "Live Set/Gig Tone D", true },
        { "a b/c d", true }, // blanks inside a part are the name's
        { "a/.b", false },
        { "a\\b", false },
        { "..", false },
        { "..x", false },
        { "...", false },
        { "../up", false },
        { "a/../b", false },
        { ".hidden", false },
        { ".", false },
        { "line\nbreak", false },
        { "tab\tstop", false },
        { "bell\x07", false },
        { "del\x7f", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CorvellaInterface::isValidPatchName (juce::String::fromUTF8 (c.name)), c.valid) << c.name;
}

TEST_F (CorvellaInterfacePatchesTest, EveryNameThatPassesIsAFileInTheFolderThatSavesRenamesLoadsAndDeletes)
{
    // Hostile names against the check the Edit Patch dialog asks and the operations it calls. A
    // name is taken literally: a leading "~" is no home folder; the longest name leaves room for
    // the hidden file a save writes first, in bytes of UTF-8.
    auto& c = *controller;
    const auto repeated = [] (const char* utf8, int times) {
        return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times);
    };
    const auto longest = PatchLibrary::maxNameBytes;
    ASSERT_EQ (longest, 222);

    const struct
    {
        juce::String name;
        bool valid;
    } cases[] = {
        { "~Mine", true },
        { "~", true },
        { "~root", true },
        { "Mine~", true },
        { "Mine.", true }, // a trailing dot or space means nothing on Linux
        { "CON", true },   // nor do the names another system reserves
        { "nul", true },
        { "Groove...", true }, // nor dots inside a name
        { "x..y", true },
        { "..y", false },
        { juce::String::fromUTF8 ("\xd0\x9c\xd0\xbe\xd0\xb9 \xe2\x99\xaa"), true },
        { repeated ("x", longest), true },
        { repeated ("\xc3\xa9", longest / 2), true },       // two bytes a character
        { repeated ("\xe2\x82\xac", longest / 3), true },   // three
        { repeated ("\xf0\x9f\x8e\xb8", 55) + "ab", true }, // four, 222 bytes
        { repeated ("x", longest + 1), false },
        { repeated ("\xc3\xa9", longest / 2) + "x", false },   // 223 bytes in 112 characters
        { repeated ("\xe2\x82\xac", longest / 3 + 1), false }, // 225 bytes
        { repeated ("\xf0\x9f\x8e\xb8", 56), false },          // 224 bytes in 56 characters
        { repeated ("x", 240), false },
        { "~/Mine", true }, // "Mine" in a sub-folder named "~", not the home folder
        { "/Mine", false },
        { "../Mine", false },
        { "..", false },
        { ".", false },
        { ".Mine", false },
        { "Sub/Mine", true }, // in its sub-folder, made for it
        { "Sub/../Mine", false },
        { "Sub/", false },
        { "a\\b", false },
        { "Mine\n", false },
        { juce::String::fromUTF8 ("Mine\xc2\x85"), false }, // a control character of Latin-1's
        { juce::String::fromUTF8 ("\xc2\x9b"
                                  "31m"),
          false },
    };

    const auto outside = [this] {
        juce::StringArray found;
        for (const auto& folder : { home.getHome(), juce::File::getCurrentWorkingDirectory() })
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.opatch"))
                if (! file.isAChildOf (patches()))
                    found.add (file.getFullPathName());
        return found;
    };
    const auto before = outside();

    writePatch ("Other", "<patch><other/></patch>");

    for (const auto& row : cases)
    {
        SCOPED_TRACE ("\"" + row.name + "\" (" + juce::String ((int) row.name.getNumBytesAsUTF8()) + " bytes)");
        EXPECT_EQ (CorvellaInterface::isValidPatchName (row.name), row.valid);
        EXPECT_EQ (PatchLibrary::describePathProblem (row.name).isEmpty(), row.valid);

        // The file the name must be: the name as it is, in the folder.
        const juce::File file (patches().getFullPathName() + "/" + row.name + ".opatch");
        writePatch ("Mine", "<patch><mine/></patch>");

        if (! row.valid)
        {
            EXPECT_FALSE (c.savePatch (row.name));
            EXPECT_FALSE (c.createPatch (row.name, false));
            EXPECT_FALSE (c.renamePatch ("Mine", row.name));
            EXPECT_EQ (patchFile ("Mine").loadFileAsString(), "<patch><mine/></patch>");
            continue;
        }

        ASSERT_TRUE (c.savePatch (row.name));
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_TRUE (c.getPatchFiles (false).contains (row.name));
        EXPECT_TRUE (c.patchExists (row.name));
        EXPECT_FALSE (c.createPatch (row.name, false)) << "it exists";

        juce::String error;
        EXPECT_TRUE (c.loadPatch (row.name, error)) << error;
        EXPECT_EQ (c.getCurrentPatchName(), row.name);
        ASSERT_TRUE (c.deletePatch (row.name));
        EXPECT_FALSE (file.exists());

        // Renamed to and from it; never onto a patch that has its name.
        ASSERT_TRUE (c.renamePatch ("Mine", row.name));
        EXPECT_EQ (file.loadFileAsString(), "<patch><mine/></patch>");
        EXPECT_FALSE (c.renamePatch (row.name, "Other"));
        EXPECT_EQ (patchFile ("Other").loadFileAsString(), "<patch><other/></patch>");
        ASSERT_TRUE (c.renamePatch (row.name, "Mine"));
        EXPECT_FALSE (file.exists());
    }

    EXPECT_EQ (outside(), before);
}

TEST_F (CorvellaInterfacePatchesTest, TellsUserPatchesFromFactoryPatches)
{
    auto& c = *controller;

    const struct
    {
        const char* name;
        bool user;
    } cases[] = {
        { "Rhodes", false },      { "rhodes", false }, { "DEFAULT", false }, { "Test Piano", false },
        { "Test Piano 2", true }, { "test", true },    { "My Bass", true },
    };

    for (const auto& k : cases)
        EXPECT_EQ (c.isUserPatch (k.name), k.user) << k.name;

    // The empty name asks about the current patch.
    makeCurrent ("Rhodes");
    EXPECT_FALSE (c.isUserPatch ({}));
    makeCurrent ("Mine");
    EXPECT_TRUE (c.isUserPatch ({}));
}

TEST_F (CorvellaInterfacePatchesTest, KnowsWhichPatchesExist)
{
    auto& c = *controller;
    patches().deleteRecursively();
    patches().createDirectory();

    EXPECT_TRUE (c.patchExists ("Default"));
    EXPECT_TRUE (c.patchExists ("dEfAuLt"));
    EXPECT_TRUE (c.patchExists ("TEST x"));
    EXPECT_TRUE (c.patchExists ("test "));
    EXPECT_TRUE (c.patchExists ("Rhodes")); // built in
    EXPECT_FALSE (c.patchExists ("rhodes"));
    EXPECT_FALSE (c.patchExists ("test"));

    // A folder of a patch's name is no patch; neither is a file outside the patches folder.
    patchFile ("x").createDirectory();
    EXPECT_FALSE (c.patchExists ("x"));
    home.getMakerFolder().getChildFile ("outside.opatch").replaceWithText ("<patch/>");
    EXPECT_FALSE (c.patchExists ("../outside"));

    writePatch ("rhodes", "<patch/>");
    EXPECT_TRUE (c.patchExists ("rhodes"));
}

//==============================================================================
TEST_F (CorvellaInterfacePatchesTest, CreatesAnEmptyPatchOnlyWhereNoneExists)
{
    auto& c = *controller;

    ASSERT_TRUE (c.createPatch ("Fresh", false));
    auto document = juce::parseXML (patchFile ("Fresh"));
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("patch"));
    EXPECT_EQ (document->getNumChildElements(), 0);
    EXPECT_EQ (document->getNumAttributes(), 0);
    EXPECT_TRUE (patchFile ("Fresh").loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (c.getPatchFiles (false).contains ("Fresh"));
    EXPECT_TRUE (c.getCurrentPatchName().isEmpty()); // not loaded

    // A second create leaves the file as it is, with either kind of content.
    patchFile ("Fresh").replaceWithText ("<patch><mine/></patch>");
    EXPECT_FALSE (c.createPatch ("Fresh", false));
    EXPECT_FALSE (c.createPatch ("Fresh", true));
    EXPECT_EQ (patchFile ("Fresh").loadFileAsString(), "<patch><mine/></patch>");

    // From the current state, the current controls are written; no name rule but the file
    // name's applies to empty patches.
    c.getControlStore().setInt (8, 300);
    ASSERT_TRUE (c.createPatch ("Current", true));
    EXPECT_EQ (juce::ValueTree::fromXml (*juce::parseXML (patchFile ("Current")))
                   .getChildWithName ("legato")
                   .getProperty ("value"),
               juce::var (300));
    EXPECT_TRUE (c.createPatch ("Default", false));
    EXPECT_FALSE (c.createPatch ("Test Drive", true));
    EXPECT_FALSE (c.createPatch ("../Escape", false));
    EXPECT_FALSE (home.getMakerFolder().getChildFile ("Escape.opatch").exists());
}

TEST_F (CorvellaInterfacePatchesTest, SavesTheCurrentPatchUnderAnyNameButTheProtectedOnes)
{
    auto& c = *controller;
    makeCurrent ("Live Set");
    c.getControlStore().setValue (13, 1.5f);
    c.setNormalisedControlValue (9, 21, 0.75f);
    patches().createDirectory();
    const auto before = filesInFolder();

    // "Rhodes" always loads the built-in patch: a file of that name could never be loaded.
    for (const auto* refused :
         { "", "default", "DEFAULT", "Test Piano", "test drive", "Rhodes", "../up", ".hidden", "a\\b", "a//b" })
        EXPECT_FALSE (c.savePatch (refused)) << refused;

    EXPECT_EQ (filesInFolder(), before);

    for (const auto* accepted : { "test", "rhodes", "Live Set" })
    {
        ASSERT_TRUE (c.savePatch (accepted)) << accepted;
        const auto tree = juce::ValueTree::fromXml (*juce::parseXML (patchFile (accepted)));
        EXPECT_EQ ((double) tree.getChildWithName ("master-gain").getProperty ("value"), 1.5);
        EXPECT_EQ (
            (int) tree.getChildWithName ("midilearn").getChildWithName ("instrument-gain-cc").getProperty ("value"),
            21);
    }

    EXPECT_EQ (c.getSettings()->getValue ("patch"), "Live Set");
    EXPECT_TRUE (c.getPatchFiles (false).contains ("test"));

    // Loading the saved patch brings the controls and the learned controllers back.
    c.getControlStore().setValue (13, 0.2f);
    c.getMidiLearn().remove (21);
    juce::String error;
    ASSERT_TRUE (c.loadPatch ("Live Set", error));
    EXPECT_FLOAT_EQ (c.getControlValue (13), 1.5f);
    EXPECT_EQ (c.getMidiLearn().getMap(), (std::map<int, int> { { 21, 9 } }));
    EXPECT_FLOAT_EQ (c.getPlayer()->masterGain.getTarget(), 1.5f);
}

TEST_F (CorvellaInterfacePatchesTest, ASaveWritesAListedPatchBackWhereItLies)
{
    // A listed patch keeps its name, whatever a new patch's name may hold; a new name says its
    // sub-folder, each part a valid name (the sub-folder made as needed); other names stay
    // refused, with the reason the dialog shows.
    auto& c = *controller;
    patches().deleteRecursively();
    const auto longName = juce::String::repeatedString ("x", PatchLibrary::maxNameBytes + 1);
    const juce::StringArray files {
        "Sub Folder/Sub Pick", "Back\\slash", "Deep/er/Down",          ".Hidden/Pick",
        "Sub Folder/.Quiet",   longName,      "Live Set / Gig Tone D", "A/ /B"
    }; // blanks no new name may have

    for (const auto& name : files)
    {
        patches().getChildFile (name + ".opatch").getParentDirectory().createDirectory();
        ASSERT_TRUE (patches().getChildFile (name + ".opatch").replaceWithText ("<patch><old/></patch>")) << name;
    }

    const juce::String emptyPart { "A sub-folder's name before a \"/\", and the name after it, cannot be empty or "
                                   "blank." };
    const juce::String blankEnd { "A patch name, and each sub-folder's name in it, cannot begin or end with a blank." };
    const juce::String leadingDot { "A patch name cannot start with \".\"." };
    const struct
    {
        juce::String name;
        juce::String problem; // empty: saved
    } cases[] = {
        { "Sub Folder/Sub Pick", {} },
        { "Back\\slash", {} },
        { "Deep/er/Down", {} },
        { "Groove...", {} },
        { "Sub Folder/New Pick", {} }, // no file yet: a new name in that sub-folder
        { "New Folder/Pick", {} },     // in a new sub-folder
        { "New Folder/Deeper/Pick", {} },
        { ".Hidden/Pick", leadingDot }, // not listed
        { "Sub Folder/.Quiet", leadingDot },
        { "Sub Folder/../Sub Folder/Sub Pick", leadingDot },
        { "../BassPatches/Sub Folder/Sub Pick", leadingDot },
        { "/Sub Folder/Sub Pick", emptyPart },
        { "Sub Folder//Sub Pick", emptyPart },
        { "Live Set / Gig Tone D", {} }, // listed: written back where it lies, blanks and all
        { "A/ /B", {} },
        { "Live Set / Gig Tone E", blankEnd }, // not listed: no new patch takes such a name
        { "X/ /Y", emptyPart },
        { longName, "A patch name cannot be that long." }, // listed, but no save could replace it
        { ".Quiet", leadingDot },
        { "", "Type a name for the patch." },
    };

    for (const auto& name : { "Sub Folder/Sub Pick", "Back\\slash", "Deep/er/Down", longName.toRawUTF8(),
                              "Live Set / Gig Tone D", "A/ /B" })
        EXPECT_TRUE (c.getPatchFiles (true).contains (name)) << name;

    juce::String loadError;
    EXPECT_TRUE (c.loadPatch ("Live Set / Gig Tone D", loadError)) << loadError;

    for (const auto& row : cases)
    {
        SCOPED_TRACE ("\"" + row.name + "\"");
        EXPECT_EQ (c.getPatchLibrary().describeSaveProblem (row.name), row.problem);
        const auto file = patches().getChildFile (row.name + ".opatch");
        const auto before = file.existsAsFile() ? file.loadFileAsString() : juce::String ("(none)");

        if (row.problem.isNotEmpty())
        {
            EXPECT_FALSE (c.savePatch (row.name));
            EXPECT_EQ (file.existsAsFile() ? file.loadFileAsString() : juce::String ("(none)"), before);
            continue;
        }

        // Saved under its own name: the same file holds the rack now.
        c.getControlStore().setInt (8, 77);
        ASSERT_TRUE (c.savePatch (row.name));
        EXPECT_TRUE (file.loadFileAsString().contains ("legato")) << file.getFullPathName();
    }

    // Nothing was written anywhere else: the same files, and the new ones, in their folders.
    auto expected = files;
    expected.addArray ({ "Groove...", "Sub Folder/New Pick", "New Folder/Pick", "New Folder/Deeper/Pick" });
    juce::StringArray found;

    for (const auto& f : patches().findChildFiles (juce::File::findFiles, true, "*"))
        found.add (f.getRelativePathFrom (patches()).upToLastOccurrenceOf (".opatch", false, false));

    found.sort (false);
    expected.sort (false);
    EXPECT_EQ (found, expected);
}

TEST_F (CorvellaInterfacePatchesTest, ASaveReplacesTheOldFileOnlyOnceTheNewOneIsWritten)
{
    auto& c = *controller;

    // Without the first run's preset patches: the folder holds only what this test writes.
    patches().deleteRecursively();
    patches().createDirectory();
    const juce::String oldText = "<patch><old-version/></patch>";
    c.getControlStore().setInt (8, 123);

    // A folder that takes no new file, and a write that stops after a few bytes.
    const struct
    {
        const char* what;
        std::function<std::shared_ptr<void> (const juce::File&)> fail;
    } failures[] = {
        { "read-only folder", [] (const juce::File& f) { return std::make_shared<ReadOnlyFolder> (f); } },
        { "write cut short", [] (const juce::File&) { return std::make_shared<fixtures::ShortWrites>(); } },
    };

    for (const auto& failure : failures)
    {
        SCOPED_TRACE (failure.what);
        writePatch ("Keep", oldText);

        {
            const auto failing = failure.fail (patches());
            EXPECT_FALSE (c.savePatch ("Keep"));
            EXPECT_FALSE (c.createPatch ("New", true));
        }

        EXPECT_EQ (patchFile ("Keep").loadFileAsString(), oldText);
        EXPECT_EQ (filesInFolder(), juce::StringArray ({ "Keep.opatch" }));
    }

    // With writes working again the save replaces the file and leaves nothing beside it.
    ASSERT_TRUE (c.savePatch ("Keep"));
    EXPECT_TRUE (patchFile ("Keep").loadFileAsString().contains ("legato"));
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "Keep.opatch" }));
}

TEST_F (CorvellaInterfacePatchesTest, HiddenFilesAreNoPatches)
{
    auto& c = *controller;
    writePatch ("Visible", "<patch/>");
    patches().getChildFile (".Visible_temp1234.opatch").replaceWithText ("<patch/>");

    const auto& names = c.getPatchFiles (true);
    EXPECT_TRUE (names.contains ("Visible"));
    EXPECT_FALSE (names.joinIntoString ("|").contains ("temp"));
}

TEST_F (CorvellaInterfacePatchesTest, ListsEveryPatchBelowTheFolderOnceInNameOrder)
{
    auto& c = *controller;

    // Without the first run's preset patches: the folder holds only what this test writes.
    patches().deleteRecursively();
    patches().createDirectory();
    writePatch ("b", "<patch/>");
    writePatch ("A", "<patch/>");
    writePatch ("Default", "<patch/>");
    writePatch ("Rhodes", "<patch/>");
    patches().getChildFile ("Sub").createDirectory();
    patches().getChildFile ("Sub/c.opatch").replaceWithText ("<patch/>");
    patches().getChildFile ("Sub/x.y.opatch").replaceWithText ("<patch/>");
    patches().getChildFile ("notes.txt").replaceWithText ("not a patch");

    EXPECT_EQ (c.getPatchFiles (true), juce::StringArray ({ "A", "b", "Default", "Rhodes", "Sub/c", "Sub/x.y" }));
}

TEST_F (CorvellaInterfacePatchesTest, ThePatchChosenLastIsInTheSettingsFileAtOnce)
{
    auto& c = *controller;
    writePatch ("Jazz", "<patch/>");
    writePatch ("Other", "<patch/>");
    juce::String error;

    // Each step as the user takes it, and what the file on disk names then.
    const struct
    {
        const char* step;
        std::function<bool()> run;
        const char* onDisk;
    } steps[] = {
        { "load Jazz", [&] { return c.loadPatch ("Jazz", error); }, "Jazz" },
        { "load Rhodes", [&] { return c.loadPatch ("Rhodes", error); }, "Rhodes" },
        { "load a missing patch", [&] { return ! c.loadPatch ("Missing", error); }, "Rhodes" },
        { "load Other", [&] { return c.loadPatch ("Other", error); }, "Other" },
        { "save another patch", [&] { return c.savePatch ("Copy"); }, "Other" },
        { "rename the current patch", [&] { return c.renamePatch ("Other", "Renamed"); }, "Renamed" },
        { "load Jazz again", [&] { return c.loadPatch ("Jazz", error); }, "Jazz" },
        { "save it", [&] { return c.savePatch ("Jazz"); }, "Jazz" },
        { "delete it", [&] { return c.deletePatch ("Jazz"); }, "Default" },
        { "save the rack as a new patch, kept", [&] { return c.savePatch ("Fresh") && c.adoptPatch ("Fresh"); },
          "Fresh" },
    };

    for (const auto& step : steps)
    {
        ASSERT_TRUE (step.run()) << step.step << ": " << error;
        EXPECT_EQ (patchOnDisk(), juce::String (step.onDisk)) << step.step;
    }
}

TEST_F (CorvellaInterfacePatchesTest, APatchChosenInASubFolderStartsNext)
{
    patches().getChildFile ("Live").createDirectory();
    patches().getChildFile ("Live/Set One.opatch").replaceWithText ("<patch><midimachine1 value=\"Sustain\"/></patch>");
    juce::String error;
    ASSERT_TRUE (controller->loadPatch ("Live/Set One", error)) << error;

    // The choice is in the settings file at once: an instance starting now (as after a kill) loads it.
    CorvellaInterface next (nullptr, "Dunmerro", "1.2.1", "VST3", "Reaper", 2, "VST3 (2)");
    EXPECT_TRUE (next.loadStartupPatch());
    EXPECT_EQ (next.getCurrentPatchName(), "Live/Set One");
}

TEST_F (CorvellaInterfacePatchesTest, AnOverlappingInstancesOlderChoiceDoesNotHideTheNewest)
{
    writePatch ("Mine", "<patch/>");
    writePatch ("Theirs", "<patch/>");
    juce::String error;
    ASSERT_TRUE (controller->loadPatch ("Mine", error));

    {
        CorvellaInterface other (nullptr, "Dunmerro", "1.2.1", "VST3", "Reaper", 2, "VST3 (2)");
        ASSERT_TRUE (other.loadPatch ("Theirs", error));
        EXPECT_EQ (patchOnDisk(), "Theirs");

        // This instance chooses its patch again: the file names it, though this instance had
        // saved that same name before.
        ASSERT_TRUE (controller->loadPatch ("Mine", error));
        EXPECT_EQ (patchOnDisk(), "Mine");
    }

    EXPECT_EQ (patchOnDisk(), "Mine") << "the other instance's end keeps the newest choice";
}

TEST_F (CorvellaInterfacePatchesTest, RenamesAPatchOnlyToAFreeName)
{
    auto& c = *controller;
    writePatch ("a", "<patch><a/></patch>");
    writePatch ("b", "<patch><b/></patch>");
    makeCurrent ("a");

    EXPECT_FALSE (c.renamePatch ("a", "b"));
    EXPECT_FALSE (c.renamePatch ("a", "Rhodes"));
    EXPECT_FALSE (c.renamePatch ("a", "Default"));
    EXPECT_EQ (patchFile ("b").loadFileAsString(), "<patch><b/></patch>");

    patchFile ("dir").createDirectory();
    EXPECT_FALSE (c.renamePatch ("a", "dir"));
    EXPECT_TRUE (patchFile ("dir").isDirectory());

    EXPECT_FALSE (c.renamePatch ("missing", "c"));
    EXPECT_FALSE (c.renamePatch ("a", "../c"));
    EXPECT_FALSE (c.renamePatch ("../a", "c"));

    ASSERT_TRUE (c.renamePatch ("a", "c"));
    EXPECT_FALSE (patchFile ("a").exists());
    EXPECT_EQ (patchFile ("c").loadFileAsString(), "<patch><a/></patch>");
    EXPECT_EQ (c.getCurrentPatchName(), "a");

    const auto& names = c.getPatchFiles (false);
    EXPECT_TRUE (names.contains ("c"));
    EXPECT_FALSE (names.contains ("a"));

    // A new name says its sub-folder: the patch moves within its sub-folder, into another (made as
    // needed) or to the folder itself, never outside it nor onto another patch.
    ASSERT_TRUE (patches().getChildFile ("Sub Folder").createDirectory());
    writePatch ("Sub Folder/Sub Pick", "<patch><sub/></patch>");
    EXPECT_FALSE (c.renamePatch ("Sub Folder/Sub Pick", "Sub Folder/../Sub Pick 2"));
    EXPECT_FALSE (c.renamePatch ("Sub Folder/Sub Pick", "../Sub Pick 2"));
    EXPECT_FALSE (c.renamePatch ("Sub Folder/Sub Pick", "c"));

    const juce::StringArray moves { "Sub Folder/Sub Pick", "Sub Folder/Sub Pick 2", "Other/Sub Pick 3", "Sub Pick 4",
                                    "Sub Folder/Sub Pick" };

    for (int i = 1; i < moves.size(); ++i)
    {
        const auto& from = moves[i - 1];
        const auto& to = moves[i];
        SCOPED_TRACE (from + " to " + to);
        ASSERT_TRUE (c.renamePatch (from, to));
        EXPECT_EQ (patchFile (to).loadFileAsString(), "<patch><sub/></patch>");
        EXPECT_FALSE (patchFile (from).exists());
        EXPECT_TRUE (c.getPatchFiles (false).contains (to));
        EXPECT_FALSE (c.getPatchFiles (false).contains (from));
    }
}

TEST_F (CorvellaInterfacePatchesTest, ASubFolderThatAMoveOrADeleteEmptiesGoes)
{
    // Only folders below the patches folder that the move or delete left empty go, from the
    // patch's own folder upwards; a folder that still holds anything (a hidden file too), a link
    // to a folder and the patches folder itself stay.
    auto& c = *controller;
    patches().deleteRecursively();
    const auto folderOf = [this] (const juce::String& path) { return patches().getChildFile (path); };
    const auto write = [this] (const juce::String& name) {
        ASSERT_TRUE (patchFile (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (patchFile (name).replaceWithText ("<patch/>"));
    };

    write ("Live Set/Gig Tone C");
    ASSERT_TRUE (c.renamePatch ("Live Set/Gig Tone C", "Sub Folder/Gig Tone D"));
    EXPECT_FALSE (folderOf ("Live Set").exists()) << "its only patch moved out";
    EXPECT_TRUE (patchFile ("Sub Folder/Gig Tone D").existsAsFile());

    write ("Deep/er/Down");
    ASSERT_TRUE (c.deletePatch ("Deep/er/Down"));
    EXPECT_FALSE (folderOf ("Deep").exists()) << "each folder up to the patches folder";

    write ("Kept/One");
    write ("Kept/Two");
    ASSERT_TRUE (c.deletePatch ("Kept/One"));
    EXPECT_TRUE (patchFile ("Kept/Two").existsAsFile());
    ASSERT_TRUE (c.renamePatch ("Kept/Two", "Kept/Three")) << "a move within the folder";
    EXPECT_TRUE (folderOf ("Kept").isDirectory());

    write ("Notes/Inner/Pick");
    ASSERT_TRUE (folderOf ("Notes/readme.txt").replaceWithText ("mine"));
    ASSERT_TRUE (c.deletePatch ("Notes/Inner/Pick"));
    EXPECT_FALSE (folderOf ("Notes/Inner").exists());
    EXPECT_TRUE (folderOf ("Notes/readme.txt").existsAsFile()) << "a folder holding a file of the user's stays";

    write ("Quiet/Pick");
    ASSERT_TRUE (folderOf ("Quiet/.hidden").replaceWithText ("x"));
    ASSERT_TRUE (c.deletePatch ("Quiet/Pick"));
    EXPECT_TRUE (folderOf ("Quiet/.hidden").existsAsFile());

    // A sub-folder that is a link to a folder elsewhere: the link stays, and so does its target.
    const auto elsewhere = home.getHome().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("Linked.opatch").replaceWithText ("<patch/>"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (folderOf ("Linked"), true));
    ASSERT_TRUE (c.deletePatch ("Linked/Linked"));
    EXPECT_TRUE (folderOf ("Linked").isSymbolicLink());
    EXPECT_TRUE (elsewhere.isDirectory());

    // The patches folder itself stays, empty.
    ASSERT_TRUE (c.deletePatch ("Sub Folder/Gig Tone D"));
    ASSERT_TRUE (c.deletePatch ("Kept/Three"));
    write ("Last");
    ASSERT_TRUE (c.deletePatch ("Last"));
    EXPECT_TRUE (patches().isDirectory());
    EXPECT_FALSE (folderOf ("Sub Folder").exists());
    EXPECT_FALSE (folderOf ("Kept").exists());
}

TEST_F (CorvellaInterfacePatchesTest, AdoptingASavedPatchKeepsTheRackAsItIs)
{
    auto& c = *controller;
    writePatch ("Live", "<patch><midimachine1 value=\"Sustain\"/></patch>");
    makeCurrent ("Live");
    const auto module = c.getPlayer()->getRackSlot (0).getInstance();
    ASSERT_NE (module, nullptr);
    observer.changes = 0;

    EXPECT_FALSE (c.adoptPatch ("Never Saved")) << "a patch without a file";
    EXPECT_EQ (c.getCurrentPatchName(), "Live");

    ASSERT_TRUE (c.savePatch ("Live Copy"));
    ASSERT_TRUE (c.adoptPatch ("Live Copy"));
    EXPECT_EQ (c.getCurrentPatchName(), "Live Copy");
    EXPECT_EQ (c.getPlayer()->getRackSlot (0).getInstance(), module) << "the same module, not loaded again";
    EXPECT_EQ (observer.changes, 1);
    EXPECT_EQ (patchOnDisk(), "Live Copy");
}

TEST_F (CorvellaInterfacePatchesTest, DeletingTheCurrentPatchFallsBackToDefault)
{
    auto& c = *controller;
    writePatch ("Mine", "<patch><legato value=\"300\"/></patch>");
    writePatch ("Other", "<patch/>");
    home.getMakerFolder().getChildFile ("outside.opatch").replaceWithText ("<patch/>");

    juce::String error;
    ASSERT_TRUE (c.loadPatch ("Mine", error));
    ASSERT_EQ (c.getControlInt (8), 300);

    // Deleting another patch changes nothing else.
    observer.changes = 0;
    EXPECT_TRUE (c.deletePatch ("Other"));
    EXPECT_FALSE (patchFile ("Other").exists());
    EXPECT_EQ (c.getCurrentPatchName(), "Mine");
    EXPECT_EQ (observer.changes, 0);

    EXPECT_FALSE (c.deletePatch ("Other"));
    EXPECT_FALSE (c.deletePatch ("../outside"));
    EXPECT_TRUE (home.getMakerFolder().getChildFile ("outside.opatch").existsAsFile());

    EXPECT_TRUE (c.deletePatch ("Mine"));
    EXPECT_FALSE (patchFile ("Mine").exists());
    EXPECT_EQ (c.getCurrentPatchName(), "Default");
    EXPECT_EQ (c.getControlInt (8), 0);
    EXPECT_EQ (observer.changes, 1);
    EXPECT_FALSE (c.getPatchFiles (false).contains ("Mine"));
}

TEST_F (CorvellaInterfacePatchesTest, ThePatchXmlIsThePatchTreeAndNamesTheCurrentPatch)
{
    auto& c = *controller;
    makeCurrent ("Stage");
    c.setPatchDescription ("for the gig");
    c.getControlStore().setInt (6, 4);

    const auto document = c.createPatchXml();
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*document).isEquivalentTo (fixtures::patchDocumentOf (c)));
    EXPECT_EQ (c.getSettings()->getValue ("patch"), "Stage");
}

TEST_F (CorvellaInterfacePatchesTest, ASavedPatchWritesEachValueAsTheShortestTextThatReadsBackTheSame)
{
    auto& c = *controller;
    makeCurrent ("Values");

    const struct
    {
        int id;
        float value;
        const char* written;
    } cases[] = {
        { Controls::noiseGate, 0.4f, "<noise-gate value=\"0.4\"/>" },
        { Controls::velocityTone, 0.54f, "<velocity-tone value=\"0.54\"/>" },
        { Controls::ampGain, 0.85f, "<amp-gain value=\"0.85\"/>" },
        { Controls::masterGain, 1.04f, "<master-gain value=\"1.04\"/>" },
    };

    for (const auto& row : cases)
        c.getControlStore().setValue (row.id, row.value);

    ASSERT_TRUE (c.savePatch ("Values"));
    const auto text = patchFile ("Values").loadFileAsString();
    const auto state = c.createPatchXml()->toString();

    for (const auto& row : cases)
    {
        EXPECT_TRUE (text.contains (row.written)) << row.written << "\n" << text;
        EXPECT_TRUE (state.contains (row.written)) << row.written << "\n" << state;
    }

    juce::String error;
    ASSERT_TRUE (c.loadPatch ("Default", error)) << error;
    ASSERT_TRUE (c.loadPatch ("Values", error)) << error;

    for (const auto& row : cases)
        EXPECT_EQ (c.getControlValue (row.id), row.value) << row.written;
}

//==============================================================================
TEST_F (CorvellaInterfacePatchesTest, SwitchesRecognitionOnAndOffWithAllNotesOff)
{
    auto& c = *controller;
    auto& player = *c.getPlayer();
    EXPECT_EQ (getInstrumentName(), "Bass");

    c.startRecognition();
    EXPECT_EQ (player.recognitionMode, RecognitionMode::bass);
    auto messages = takeQueuedMidi();
    ASSERT_EQ (messages.size(), 127u);
    EXPECT_TRUE (messages.front().isNoteOff());
    EXPECT_EQ (messages.front().getNoteNumber(), 1);
    EXPECT_EQ (messages.back().getNoteNumber(), 127);

    c.stopRecognition();
    EXPECT_EQ (player.recognitionMode, RecognitionMode::none);
    EXPECT_EQ (player.getRecognitionProcessor(), nullptr);
    EXPECT_EQ (takeQueuedMidi().size(), 127u);

    juce::StringArray lines;
    c.getLogFile().readLines (lines);
    lines.removeEmptyStrings();
    EXPECT_EQ (lines[lines.size() - 2], "<<");
    EXPECT_EQ (lines[lines.size() - 1], ">>");
}

TEST_F (CorvellaInterfacePatchesTest, TheControlPanelSettersApplyAndStore)
{
    auto& c = *controller;
    auto& player = *c.getPlayer();
    ControlTextRecorder controls;
    c.addControlObserver (&controls);

    c.getControlStore().applyValue (Controls::noiseGate, -1.0);
    EXPECT_FLOAT_EQ (c.getControlValue (0), 0.15f);
    EXPECT_FLOAT_EQ (player.noiseGate.load(), 0.15f);
    EXPECT_EQ (controls.calls, juce::StringArray ({ "changed 0 0.15" }));

    // The bass edition keeps pitch bends off.
    controls.calls.clear();
    c.setPitchBends (true);
    EXPECT_TRUE (controls.calls.isEmpty());
    EXPECT_EQ (c.getControlInt (5), 0);
    EXPECT_FALSE (player.bendsEnabled.load());

    c.getControlStore().applyValue (Controls::pitchBendRange, 5);
    EXPECT_EQ (c.getControlInt (6), 5);
    EXPECT_EQ (player.bendRange.load(), 5);
    EXPECT_FALSE (player.bendsEnabled.load());
    EXPECT_EQ (controls.calls, juce::StringArray ({ "changed 6 " + juce::String (4.0f / 11.0f) }));

    c.removeControlObserver (&controls);
}

TEST_F (CorvellaInterfacePatchesTest, SendsNotesThroughTheEnginesQueue)
{
    auto& c = *controller;
    takeQueuedMidi();

    const struct
    {
        int note, velocity;
        std::vector<int> bytes;
    } cases[] = {
        { 60, 0, { 0x80, 0x3c, 0x00 } },    { 60, 100, { 0x90, 0x3c, 0x64 } }, { 60, 200, { 0x90, 0x3c, 0x7f } },
        { 188, 100, { 0x90, 0x3c, 0x64 } }, { 0, 1, { 0x90, 0x00, 0x01 } },
    };

    for (const auto& k : cases)
    {
        c.sendNote (k.note, (juce::uint8) k.velocity);
        const auto messages = takeQueuedMidi();
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (bytesOf (messages[0]), k.bytes) << k.note << " " << k.velocity;
    }

    c.sendMidiMessage (juce::MidiMessage::controllerEvent (2, 7, 99));
    const auto messages = takeQueuedMidi();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (bytesOf (messages[0]), (std::vector<int> { 0xb1, 7, 99 }));
}

TEST_F (CorvellaInterfacePatchesTest, AFullQueueLosesItsOldestMessage)
{
    auto& c = *controller;
    auto& fifo = *c.getEngine()->midiFifo;
    takeQueuedMidi();

    const int room = fifo.getCapacity() - 1;
    for (int i = 0; i < room; ++i)
        c.sendMidiMessage (juce::MidiMessage::controllerEvent (1, i % 128, i / 128));

    c.sendNote (60, 100);
    const auto messages = takeQueuedMidi();
    ASSERT_EQ ((int) messages.size(), room);
    EXPECT_EQ (bytesOf (messages.front()), (std::vector<int> { 0xb0, 1, 0 })); // the first is gone
    EXPECT_EQ (bytesOf (messages.back()), (std::vector<int> { 0x90, 0x3c, 0x64 }));
}
} // namespace
