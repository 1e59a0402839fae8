// What an install that never ended leaves, and the next start's clean-up: a sample-bank install
// run in a child process and killed half-way leaves its staging folder and its downloaded archive,
// which the start removes while the installed bank stays; leftovers of a process that still runs
// stay, and so do the program's own while an install of its own runs; a bank moved aside goes
// back to its empty place; an archive an earlier version kept in "Temp" goes.

#include "online/DownloadLeftovers.h"
#include "online/SampleBankInstaller.h"

#include "support/BankArchives.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int bigBankFiles = 4000;
constexpr int bigBankFileBytes = 4096;
constexpr int filesBeforeTheKill = 20;
constexpr int pollMicroseconds = 200;
constexpr int maxPolls = 150000; // 30 s

class DownloadLeftoversTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (banks.createDirectory());
        ASSERT_TRUE (temp.createDirectory());
        ASSERT_EQ (SampleBankInstaller::install (fixtures::bankArchive ("Strings.zip"), banks, "Strings").outcome,
                   SampleBankInstaller::Outcome::installed);
    }

    void TearDown() override { home.deleteRecursively(); }

    /** A bank of many stored files, so that unpacking it takes a while. */
    juce::File writeBigBank() const
    {
        const auto file = home.getChildFile ("Big.zip");
        juce::ZipFile::Builder builder;
        juce::MemoryBlock block (bigBankFileBytes, true);

        for (int i = 0; i < bigBankFiles; ++i)
            builder.addEntry (new juce::MemoryInputStream (block, true), 0, "f" + juce::String (i) + ".wav", {});

        juce::FileOutputStream output (file);
        builder.writeToStream (output, nullptr);
        return file;
    }

    /** The staging folder in the banks once it holds enough files, else none. */
    juce::File findStagingFolder() const
    {
        for (const auto& item : banks.findChildFiles (juce::File::findDirectories, false, "*"))
            if (item.getFileName().startsWith (SampleBankInstaller::stagingPrefix)
                && item.getNumberOfChildFiles (juce::File::findFiles) >= filesBeforeTheKill)
                return item;

        return {};
    }

    juce::File home { fixtures::makeTemporaryFolder ("pelvanore-leftovers-") };
    juce::File banks { home.getChildFile ("SampleBanks") };
    juce::File temp { home.getChildFile ("Temp") };
    const juce::StringArray installed { "Strings", "Strings/Strings.sfz", "Strings/tone.wav" };
};
} // namespace

TEST_F (DownloadLeftoversTest, AStartRemovesWhatAnInstallKilledHalfWayLeft)
{
    const auto archive = writeBigBank();
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The row's steps: the download in "Temp" under the process's own name, then the install.
        const auto download = DownloadLeftovers::uniqueName (temp, SampleBankInstaller::downloadPrefix, "-Strings.zip");
        archive.copyFileTo (download);
        SampleBankInstaller::install (download, banks, "Strings");
        ::_exit (0);
    }

    juce::File staging;

    for (int i = 0; i < maxPolls && staging == juce::File(); ++i)
    {
        staging = findStagingFolder();

        if (staging == juce::File())
            ::usleep (pollMicroseconds);
    }

    ::kill (child, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status)) << "the install ended before it was killed";
    ASSERT_TRUE (staging.isDirectory()) << "the install left no staging folder";
    ASSERT_EQ (temp.getNumberOfChildFiles (juce::File::findFiles), 1) << "the download is in Temp";

    const auto lines = DownloadLeftovers::removeAll (banks, temp);

    EXPECT_FALSE (staging.exists());
    EXPECT_EQ (fixtures::listTree (banks), installed);
    EXPECT_TRUE (fixtures::listTree (temp).isEmpty());
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("Removed the unfinished sample bank install ")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("Removed the downloaded archive ")) << lines[1];
}

TEST_F (DownloadLeftoversTest, KeepsThisProcesssOwnWhileAnInstallOfItsOwnRuns)
{
    const auto own =
        banks.getChildFile (SampleBankInstaller::stagingPrefix + DownloadLeftovers::ownerTag() + "0123456789abcdef");
    ASSERT_TRUE (own.getChildFile ("a.wav").create().wasOk());

    {
        const DownloadLeftovers::Install running; // another instance's install, on another thread
        EXPECT_TRUE (DownloadLeftovers::removeAll (banks, temp).isEmpty());
        EXPECT_TRUE (own.isDirectory());
    }

    EXPECT_EQ (DownloadLeftovers::removeAll (banks, temp).size(), 1);
    EXPECT_FALSE (own.exists());
}

TEST_F (DownloadLeftoversTest, KeepsWhatARunningProcessWorksOnAndPutsAMovedBankBack)
{
    const auto running = juce::String ((juce::int64)::getppid()) + "-";
    const auto gone = juce::String ("999999999-"); // above any process id Linux gives
    const juce::String hex ("0123456789abcdef");

    // Another running program's install, and its download.
    const auto othersStaging = banks.getChildFile (SampleBankInstaller::stagingPrefix + running + hex);
    const auto othersDownload = temp.getChildFile (SampleBankInstaller::downloadPrefix + running + hex + "-Piano.zip");
    // A bank moved aside by an install killed between its two renames, its place empty.
    const auto movedAside = banks.getChildFile (SampleBankInstaller::replacedPrefix + gone + hex + "-Piano");
    // A bank moved aside whose new bank took its place.
    const auto replaced = banks.getChildFile (SampleBankInstaller::replacedPrefix + gone + hex + "-Strings");
    // An archive an earlier version kept, and a file that is no archive.
    const auto kept = temp.getChildFile ("Strings.zip");
    const auto notes = temp.getChildFile ("notes.txt");

    ASSERT_TRUE (othersStaging.getChildFile ("a.wav").create().wasOk());
    ASSERT_TRUE (othersDownload.replaceWithText ("zip"));
    ASSERT_TRUE (movedAside.getChildFile ("Piano.sfz").create().wasOk());
    ASSERT_TRUE (replaced.getChildFile ("Strings.sfz").create().wasOk());
    ASSERT_TRUE (kept.replaceWithText ("zip"));
    ASSERT_TRUE (notes.replaceWithText ("text"));

    DownloadLeftovers::removeAll (banks, temp);

    EXPECT_TRUE (othersStaging.isDirectory());
    EXPECT_TRUE (othersDownload.existsAsFile());
    EXPECT_FALSE (movedAside.exists());
    EXPECT_TRUE (banks.getChildFile ("Piano/Piano.sfz").existsAsFile()) << "the moved bank is back";
    EXPECT_FALSE (replaced.exists());
    EXPECT_EQ (fixtures::listTree (banks.getChildFile ("Strings")), juce::StringArray ("Strings.sfz", "tone.wav"));
    EXPECT_FALSE (kept.exists());
    EXPECT_TRUE (notes.existsAsFile());
}
