// The sample-bank installer on the archives the build writes: a bank lands in its folder and
// replaces an older one whole; hostile archives (a climb with "..", an absolute path, a symbolic
// link, a climb with backslashes, too many entries, a ratio bomb, a bank whose last entry climbs
// out, no entries, no zip at all) are refused before anything is written, write nowhere, and
// leave the installed bank as it was; a full disk leaves it too.

#include "online/SampleBankInstaller.h"

#include "support/BankArchives.h"
#include "support/ShortWrites.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using InstallOutcome = SampleBankInstaller::Outcome;

class SampleBankInstallerTest : public ::testing::Test
{
protected:
    void TearDown() override { home.deleteRecursively(); }

    juce::File home { fixtures::makeTemporaryFolder ("pelvanore-banks-") };
    juce::File banks { home.getChildFile ("SampleBanks") };

    SampleBankInstaller::Result install (const juce::String& archive, const juce::String& name = "Strings")
    {
        return SampleBankInstaller::install (fixtures::bankArchive (archive), banks, name);
    }
};

const juce::StringArray firstVersion { "Strings", "Strings/Strings.sfz", "Strings/tone.wav" };
} // namespace

TEST_F (SampleBankInstallerTest, UnpacksABankIntoItsFolderAndReplacesAnOlderOneWhole)
{
    ASSERT_TRUE (fixtures::bankArchive ("Strings.zip").existsAsFile());

    ASSERT_EQ (install ("Strings.zip").outcome, InstallOutcome::installed);
    EXPECT_EQ (fixtures::listTree (banks), firstVersion);
    EXPECT_TRUE (banks.getChildFile ("Strings/Strings.sfz").loadFileAsString().contains ("sample=tone.wav"));

    // A file the old bank had and the new one lacks goes with the old bank.
    ASSERT_TRUE (banks.getChildFile ("Strings/stale.txt").replaceWithText ("old"));
    ASSERT_EQ (install ("Strings-v2.zip").outcome, InstallOutcome::installed);
    EXPECT_EQ (fixtures::listTree (banks),
               juce::StringArray ({ "Strings", "Strings/Strings.sfz", "Strings/tone.wav", "Strings/version-2.txt" }));
}

TEST_F (SampleBankInstallerTest, RefusesHostileArchivesBeforeWritingAndKeepsTheInstalledBank)
{
    ASSERT_EQ (install ("Strings.zip").outcome, InstallOutcome::installed);

    const auto notZip = home.getChildFile ("page.zip");
    ASSERT_TRUE (notZip.replaceWithText ("<html><body>Not found</body></html>"));

    const struct
    {
        const char* archive;
        const char* reason;
    } cases[] = {
        { "dotdot.zip", "an unsafe path: ../x" },
        { "absolute.zip", "an unsafe path: /tmp/pelvanore-escaped-x" },
        { "symlink.zip", "a symbolic link: link" },
        { "backslash.zip", "an unsafe path: a\\..\\..\\x" },
        { "many.zip", "10001 entries" },
        { "bomb.zip", "unpacks to 20971520 bytes from" },
        { "late-escape.zip", "an unsafe path: ../x" },
        { "empty.zip", "no entries" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.archive);
        const auto result = install (c.archive);
        EXPECT_EQ (result.outcome, InstallOutcome::brokenArchive);
        EXPECT_TRUE (result.reason.startsWith (c.reason)) << result.reason;
        EXPECT_EQ (fixtures::listTree (banks), firstVersion);
    }

    EXPECT_EQ (SampleBankInstaller::install (notZip, banks, "Strings").outcome, InstallOutcome::brokenArchive);
    EXPECT_EQ (fixtures::listTree (banks), firstVersion);

    // Nothing escaped: beside the banks, above them (a "../../x" would be there), or at the
    // absolute path.
    EXPECT_EQ (fixtures::listTree (home),
               juce::StringArray ({ "SampleBanks", "SampleBanks/Strings", "SampleBanks/Strings/Strings.sfz",
                                    "SampleBanks/Strings/tone.wav", "page.zip" }));
    EXPECT_FALSE (juce::File ("/tmp/pelvanore-escaped-x").exists());
}

TEST_F (SampleBankInstallerTest, AFullDiskKeepsTheInstalledBankAndLeavesNoStagingFolder)
{
    ASSERT_EQ (install ("Strings.zip").outcome, InstallOutcome::installed);

    SampleBankInstaller::Result result;
    {
        fixtures::ShortWrites fullDisk (100); // the WAV file is 172 bytes
        result = install ("Strings-v2.zip");
    }

    EXPECT_EQ (result.outcome, InstallOutcome::writeFailed) << result.reason;
    EXPECT_EQ (fixtures::listTree (banks), firstVersion);
}

TEST (SampleBankInstaller, ReadsEntryNamesAsRelativePathsOrRefusesThem)
{
    const struct
    {
        const char* entry;
        const char* path;
    } cases[] = {
        { "Strings.sfz", "Strings.sfz" },
        { "samples/a.wav", "samples/a.wav" },
        { "samples\\a.wav", "samples/a.wav" },
        { "./samples//a.wav", "samples/a.wav" },
        { "samples/", "samples/" },
        { "../x", "" },
        { "a/../../x", "" },
        { "a\\..\\..\\x", "" },
        { "a/..", "" },
        { "a\\...\\.\\x", "" },
        { ".../x", "" },
        { "a/..../x", "" },
        { "a/.x/..y", "a/.x/..y" },
        { "/etc/passwd", "" },
        { "\\x", "" },
        { "C:x", "" },
        { "c:\\x", "" },
        { "", "" },
        { ".", "" },
        { "a\tb", "" },
        { "Fl\xc3\xbcgel.wav", "Fl\xc3\xbcgel.wav" },
    };

    const auto deep = juce::String::repeatedString ("a/", SampleBankInstaller::maxPathDepth);
    EXPECT_EQ (SampleBankInstaller::safeRelativePath (deep + "x"), "");
    EXPECT_EQ (SampleBankInstaller::safeRelativePath (deep.dropLastCharacters (2) + "x"),
               deep.dropLastCharacters (2) + "x");
    EXPECT_EQ (SampleBankInstaller::safeRelativePath (juce::String::repeatedString ("a", 1025)), "");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        EXPECT_EQ (SampleBankInstaller::safeRelativePath (c.entry), juce::String (c.path));
    }
}
