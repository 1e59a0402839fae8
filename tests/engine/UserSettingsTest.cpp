// The settings file as overlapping instances and unlucky users meet it: an unreadable file is set
// aside rather than replaced, a folder in its place is said to be one, a failed save says why, and
// each instance saves only what it changed.

#include "engine/UserSettings.h"
#include "engine/PatchLibrary.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
class UserSettingsTest : public ::testing::Test
{
protected:
    juce::File folder() const { return home.getMakerFolder(); }
    juce::File settingsFile() const { return folder().getChildFile ("Dunmerro.settings"); }

    /** A value as the file on disk holds it. */
    juce::String onDisk (const juce::String& key) const
    {
        juce::PropertiesFile::Options options;
        return juce::PropertiesFile (settingsFile(), options).getValue (key, "<missing>");
    }

    /** A settings file of count values. */
    static juce::String manyValues (int count)
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");

        for (int i = 0; i < count; ++i)
            text << "  <VALUE name=\"value" << i << "\" val=\"" << i << "\"/>\n";

        return text + "</PROPERTIES>\n";
    }

    fixtures::TemporaryHome home;
};
} // namespace

TEST_F (UserSettingsTest, AnUnreadableFileIsKeptBesideTheNewOneAndToldOnce)
{
    const juce::String readable =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"patch\" val=\"Bass Jazz\"/>\n  <VALUE name=\"midioutput\" val=\"Synth\"/>\n"
        "</PROPERTIES>\n";

    struct Case
    {
        const char* name;
        juce::String content;
    };

    const Case cases[] = {
        { "garbage", "\x01\x7f these are not settings \xff" },
        { "truncated XML", readable.substring (0, readable.length() / 2) },
        { "empty", "" },
        { "another root element", "<?xml version=\"1.0\"?>\n<patch><VALUE name=\"patch\" val=\"x\"/></patch>\n" },
        { "more values than the program could read in reasonable time", manyValues (2001) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder().deleteRecursively();
        folder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (c.content));
        const auto original = settingsFile().loadFileAsString();

        {
            UserSettings settings ("Dunmerro");
            const auto aside = folder().getChildFile ("Dunmerro.settings.unreadable");

            EXPECT_EQ (settings.getUnreadableFile(), aside);
            EXPECT_EQ (aside.loadFileAsString(), original);
            EXPECT_EQ (settings.getStartupPatch ("Rhodes"), "Rhodes");
            ASSERT_EQ (settings.getNotices().size(), 1);
            EXPECT_TRUE (settings.getNotices()[0].contains (aside.getFullPathName()));

            const auto lines = settings.takeLogLines();
            ASSERT_EQ (lines.size(), 1);
            EXPECT_TRUE (lines[0].startsWith ("Warning: the settings file ")) << lines[0];
            EXPECT_TRUE (settings.takeLogLines().isEmpty()) << "handed over once";

            settings.getProperties().setValue ("midiinput", "Keyboard");
            EXPECT_TRUE (settings.save());
        }

        // The next start reads the new file and has nothing to tell.
        UserSettings next ("Dunmerro");
        EXPECT_TRUE (next.getNotices().isEmpty());
        EXPECT_EQ (next.getProperties().getValue ("midiinput"), "Keyboard");
        EXPECT_TRUE (folder().getChildFile ("Dunmerro.settings.unreadable").existsAsFile());
    }
}

TEST_F (UserSettingsTest, ASecondUnreadableFileDoesNotReplaceTheFirst)
{
    folder().createDirectory();
    folder().getChildFile ("Dunmerro.settings.unreadable").replaceWithText ("first");
    settingsFile().replaceWithText ("second");

    UserSettings settings ("Dunmerro");
    EXPECT_EQ (settings.getUnreadableFile(), folder().getChildFile ("Dunmerro.settings 2.unreadable"));
    EXPECT_EQ (folder().getChildFile ("Dunmerro.settings.unreadable").loadFileAsString(), "first");
    EXPECT_EQ (settings.getUnreadableFile().loadFileAsString(), "second");
}

TEST_F (UserSettingsTest, EachInstanceSavesOnlyWhatItChanged)
{
    {
        UserSettings first ("Dunmerro");
        first.getProperties().setValue ("patch", "Bass Jazz");
        first.getProperties().setValue ("midioutput", "Synth");
        ASSERT_TRUE (first.save());
    }

    // Two instances open the same file; the first changes the patch and leaves, the second
    // changes another key and leaves later, with the old patch still in its copy.
    auto a = std::make_unique<UserSettings> ("Dunmerro");
    auto b = std::make_unique<UserSettings> ("Dunmerro");

    a->getProperties().setValue ("patch", "Fretless");
    a->getProperties().removeValue ("midioutput");
    b->getProperties().setValue ("midiinput", "Keyboard");
    b->getProperties().setValue ("patch", "Bass Jazz"); // what it had: no change

    a.reset();
    EXPECT_EQ (onDisk ("patch"), "Fretless");
    EXPECT_EQ (onDisk ("midioutput"), "<missing>");

    b.reset();
    EXPECT_EQ (onDisk ("patch"), "Fretless");
    EXPECT_EQ (onDisk ("midioutput"), "<missing>");
    EXPECT_EQ (onDisk ("midiinput"), "Keyboard");
}

TEST_F (UserSettingsTest, ASaveThatFailsKeepsTheChangesForTheNext)
{
    UserSettings settings ("Dunmerro");
    settings.getProperties().setValue ("patch", "Fretless");

    settingsFile().deleteFile();
    ASSERT_TRUE (settingsFile().createDirectory());
    EXPECT_FALSE (settings.save());

    settingsFile().deleteRecursively();
    EXPECT_TRUE (settings.save());
    EXPECT_EQ (onDisk ("patch"), "Fretless");
}

TEST_F (UserSettingsTest, ASaveThatFailsSaysSoInTheLogEachTimeAndToTheUserOnce)
{
    UserSettings settings ("Dunmerro");
    settings.getProperties().setValue ("patch", "Fretless");
    settings.takeLogLines();

    // A folder where the file should be refuses the save, as a full disk or a read-only folder
    // (which root would still write) does.
    settingsFile().deleteFile();
    ASSERT_TRUE (settingsFile().createDirectory());
    const auto failure =
        "Error: could not save the settings file " + settingsFile().getFullPathName() + ": it is a folder, not a file";

    EXPECT_FALSE (settings.save());
    EXPECT_EQ (settings.takeLogLines(), juce::StringArray (failure));
    EXPECT_FALSE (settings.save());
    EXPECT_EQ (settings.takeLogLines(), juce::StringArray (failure));
    EXPECT_EQ (settings.getNotices(),
               juce::StringArray ("The settings could not be saved to " + settingsFile().getFullPathName()
                                  + ": it is a folder, not a file."));

    settingsFile().deleteRecursively();
    EXPECT_TRUE (settings.save());
    EXPECT_TRUE (settings.takeLogLines().isEmpty());
}

TEST_F (UserSettingsTest, AFolderInTheFilesPlaceIsSaidToBeOneWhenOpenedAndSaved)
{
    ASSERT_TRUE (settingsFile().createDirectory());
    const auto path = settingsFile().getFullPathName();

    UserSettings settings ("Dunmerro");
    EXPECT_EQ (settings.takeLogLines(),
               juce::StringArray ("Error: the settings file " + path
                                  + " cannot be read or saved (it is a folder, not a file): the settings start from "
                                    "their defaults"));
    EXPECT_EQ (settings.getNotices(),
               juce::StringArray ("The settings file " + path
                                  + " cannot be read or saved (it is a folder, not a file); the settings start from "
                                    "their defaults."));

    settings.getProperties().setValue ("patch", "Fretless");
    EXPECT_FALSE (settings.save());
    EXPECT_EQ (settings.takeLogLines(),
               juce::StringArray ("Error: could not save the settings file " + path + ": it is a folder, not a file"));
    EXPECT_EQ (settings.getNotices().size(), 1) << "the user knows already";
    EXPECT_TRUE (settingsFile().isDirectory()) << "the folder stays";
}

TEST_F (UserSettingsTest, TextsThatLookLikeXmlReadBackAsTheyWere)
{
    // JUCE's own save keeps a value that parses as XML as an element, and it reads back as other
    // text: the start-up patch "<in" came back as "<in/>", was refused, and the default loaded.
    const juce::StringArray texts { "<in",
                                    "<Bass/>",
                                    "  <a b=\"1\">x</a>",
                                    "<PROPERTIES><VALUE name=\"patch\" val=\"x\"/></PROPERTIES>",
                                    "&amp; \"quoted\" 'single' <",
                                    "two\nlines\ttabbed\r\n",
                                    "Fretless" };

    for (const auto& text : texts)
    {
        {
            UserSettings settings ("Dunmerro");
            settings.getProperties().setValue ("patch", text);
            settings.getProperties().setValue ("other", text + " too");
            ASSERT_TRUE (settings.save()) << text;
        }

        UserSettings reopened ("Dunmerro");
        EXPECT_EQ (reopened.getUnreadableFile(), juce::File()) << text;
        EXPECT_EQ (reopened.getProperties().getValue ("other"), text + " too");

        if (PatchLibrary::isValidName (text))
            EXPECT_EQ (reopened.getStartupPatch ("Rhodes"), text);
    }
}

TEST_F (UserSettingsTest, TheStartUpPatchMayLieInASubFolderButNotOutsideTheFolder)
{
    // The patch list holds the patches of sub-folders as "Sub/name", and choosing one stores that
    // name: the next start loads it, where only a name outside the folder is refused.
    struct Case
    {
        juce::String stored;
        bool kept;
    };

    const Case cases[] = {
        { "Sub/Mine", true },
        { "Live/2026/Set One", true },
        { "~Mine", true },
        { "../../elsewhere", false },
        { "Sub/../../elsewhere", false },
        { "/etc/passwd", false },
        { "Sub//Mine", false },
        { "Sub/", false },
    };

    for (const auto& c : cases)
    {
        {
            UserSettings settings ("Dunmerro");
            settings.getProperties().setValue ("patch", c.stored);
            ASSERT_TRUE (settings.save()) << c.stored;
        }

        UserSettings reopened ("Dunmerro");
        EXPECT_EQ (reopened.getStartupPatch ("Rhodes"), c.kept ? c.stored : juce::String ("Rhodes")) << c.stored;
    }
}

TEST_F (UserSettingsTest, ASettingsFileThatIsALinkStaysOneAndItsTargetIsWritten)
{
    // Settings kept elsewhere (a folder of the user's own files) and linked into place.
    folder().createDirectory();
    const auto target = home.getHome().getChildFile ("dotfiles/Dunmerro.settings");
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (target.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                         "  <VALUE name=\"patch\" val=\"Bass Jazz\"/>\n</PROPERTIES>\n"));
    ASSERT_TRUE (target.createSymbolicLink (settingsFile(), false));

    {
        UserSettings settings ("Dunmerro");
        EXPECT_EQ (settings.getStartupPatch ("Rhodes"), "Bass Jazz");
        settings.getProperties().setValue ("midioutput", "Synth");
        EXPECT_TRUE (settings.save());
    }

    EXPECT_TRUE (settingsFile().isSymbolicLink());
    EXPECT_EQ (settingsFile().getLinkedTarget(), target);
    juce::PropertiesFile::Options options;
    juce::PropertiesFile onTarget (target, options);
    EXPECT_EQ (onTarget.getValue ("midioutput"), "Synth");
    EXPECT_EQ (onTarget.getValue ("patch"), "Bass Jazz");
}
