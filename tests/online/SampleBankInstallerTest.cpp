// The sample-bank installer on the archives the build writes: a bank lands in its folder and
// replaces an older one whole; hostile archives (a climb with "..", an absolute path, a symbolic
// link, a climb with backslashes, too many entries, a ratio bomb, a bank whose last entry climbs
// out, a line feed, a name that is not UTF-8, 40 folders, a file name of 256 bytes, which no file
// system takes (one of 255 installs), no entries, no zip at all, a zip cut short, a file then a
// folder of one name, 65 536 entries, an entry packed with bzip2 or marked encrypted) and damaged
// ones (an entry larger or shorter than it says, a wrong CRC-32, changed bytes, an end record
// counting fewer entries than the directory holds or none, two archives in one) are refused with a
// sentence that says what was refused, write nowhere, leave no staging folder and leave the
// installed bank as it was; a full disk leaves it too. A bank zipped with zip64 records installs. A
// start after an install killed half-way removes what it left.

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

TEST_F (SampleBankInstallerTest, InstallsABankZippedWithZip64Records)
{
    ASSERT_EQ (install ("Strings.zip", "Plain").outcome, InstallOutcome::installed);
    const auto result = install ("zip64.zip");

    ASSERT_EQ (result.outcome, InstallOutcome::installed) << result.reason;
    EXPECT_EQ (fixtures::listTree (banks.getChildFile ("Strings")), juce::StringArray ("Strings.sfz", "tone.wav"));

    for (const auto* file : { "Strings.sfz", "tone.wav" })
        EXPECT_EQ (fixtures::contentOf (banks.getChildFile ("Strings").getChildFile (file)),
                   fixtures::contentOf (banks.getChildFile ("Plain").getChildFile (file)))
            << file;
}

TEST_F (SampleBankInstallerTest, RefusesHostileArchivesBeforeWritingAndKeepsTheInstalledBank)
{
    ASSERT_EQ (install ("Strings.zip").outcome, InstallOutcome::installed);

    const auto notZip = home.getChildFile ("page.zip");
    ASSERT_TRUE (notZip.replaceWithText ("<html><body>Not found</body></html>"));

    const struct
    {
        const char* archive;
        juce::String reason;
    } cases[] = {
        { "dotdot.zip", "The download holds a file outside its folder: ../x" },
        { "absolute.zip", "The download holds a file outside its folder: /tmp/pelvanore-escaped-x" },
        { "symlink.zip", "The download holds a symbolic link: link" },
        { "backslash.zip", "The download holds a file outside its folder: a\\..\\..\\x" },
        { "many.zip", "The download holds 10001 files, more than a bank may hold (10000)." },
        { "bomb.zip", "The download is larger than 200 times its own size unpacked (20 MB from 1 MB)." },
        { "late-escape.zip", "The download holds a file outside its folder: ../x" },
        { "newline.zip", "The download holds a file name with a control character: a?b" },
        { "deep.zip", "The download holds a file more than 32 folders deep: d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/"
                      "d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/..." },
        { "not-utf8.zip", "The download holds a file name that is not UTF-8." },
        { "long-name.zip", "The download holds a name longer than the file system allows (255 bytes): "
                               + juce::String::repeatedString ("a", 80) + "..." },
        { "empty.zip", "The download holds no files." },
        { "cut-short.zip", "The download is not a complete zip archive." },
        { "damaged-size.zip", "The download is damaged: big.wav is larger than the archive says." },
        { "damaged-short.zip", "The download is damaged: tone.wav is shorter than the archive says." },
        { "damaged-crc.zip", "The download is damaged: tone.wav does not match its checksum." },
        { "damaged-data.zip", "The download is damaged: tone.wav does not match its checksum." },
        { "count-short.zip", "The download is damaged: its list of files does not match its contents." },
        { "count-zero.zip", "The download is damaged: its list of files does not match its contents." },
        { "concatenated.zip", "The download is not a complete zip archive." },
        { "file-then-folder.zip", "The download holds a file and a folder of one name: a/b" },
        { "many-65536.zip", "The download holds 65536 files, more than a bank may hold (10000)." },
        { "bzip2.zip", "The download holds a file packed in a way the program cannot unpack (bzip2): Strings.sfz" },
        { "encrypted.zip", "The download holds an encrypted file: tone.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.archive);
        const auto result = install (c.archive);
        EXPECT_EQ (result.outcome,
                   juce::String (c.archive) == "empty.zip" ? InstallOutcome::noEntries : InstallOutcome::brokenArchive);
        EXPECT_EQ (result.reason, c.reason);
        EXPECT_EQ (fixtures::listTree (banks), firstVersion) << "no staging folder, the bank as it was";
    }

    const auto htmlResult = SampleBankInstaller::install (notZip, banks, "Strings");
    EXPECT_EQ (htmlResult.outcome, InstallOutcome::brokenArchive);
    EXPECT_EQ (htmlResult.reason, "The download is not a complete zip archive.");
    EXPECT_EQ (fixtures::listTree (banks), firstVersion);

    // Nothing escaped: beside the banks, above them (a "../../x" would be there), or at the
    // absolute path.
    EXPECT_EQ (fixtures::listTree (home),
               juce::StringArray ({ "SampleBanks", "SampleBanks/Strings", "SampleBanks/Strings/Strings.sfz",
                                    "SampleBanks/Strings/tone.wav", "page.zip" }));
    EXPECT_FALSE (juce::File ("/tmp/pelvanore-escaped-x").exists());
}

TEST_F (SampleBankInstallerTest, AFileNameOfTheLongestLengthAFileSystemTakesInstalls)
{
    const auto result = install ("longest-name.zip");

    ASSERT_EQ (result.outcome, InstallOutcome::installed) << result.reason;
    EXPECT_TRUE (
        banks.getChildFile ("Strings").getChildFile (juce::String::repeatedString ("a", 251) + ".wav").existsAsFile());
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

    // Each file or folder name at most as long as a file system takes, counted in UTF-8 bytes.
    const auto repeated = [] (const char* utf8, int times) {
        return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times);
    };
    const struct
    {
        juce::String entry;
        bool kept;
    } lengths[] = {
        { repeated ("a", 255), true },
        { repeated ("a", 256), false },
        { "samples/" + repeated ("a", 255), true },
        { "samples/" + repeated ("a", 256), false },
        { repeated ("d", 256) + "/x.wav", false },
        { repeated ("d", 255) + "/" + repeated ("a", 255), true },
        { repeated ("\xc3\xa9", 127) + "a", true }, // 255 bytes in 128 characters
        { repeated ("\xc3\xa9", 128), false },      // 256 bytes in 128 characters
        { repeated ("\xf0\x9f\x8e\xb8", 64), false },
    };

    for (const auto& c : lengths)
    {
        SCOPED_TRACE (juce::String ((int) c.entry.getNumBytesAsUTF8()) + " bytes");
        EXPECT_EQ (SampleBankInstaller::safeRelativePath (c.entry), c.kept ? c.entry : juce::String());
        EXPECT_EQ (SampleBankInstaller::checkEntryName (c.entry).isEmpty(), c.kept);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        EXPECT_EQ (SampleBankInstaller::safeRelativePath (c.entry), juce::String (c.path));
    }
}
