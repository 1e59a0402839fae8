// What an install that never ended leaves, and the next start's clean-up: a sample-bank install
// run in a child process and killed half-way leaves its staging folder and its downloaded archive,
// which the start removes while the installed bank stays; leftovers of a process that still runs
// stay, and so do the program's own while an install of its own runs; an install whose locks
// another process holds stays whatever process id its names record (a process in another PID
// namespace, or one there with this process's number); a bank moved aside goes back to its empty
// place; an archive an earlier version kept in "Temp" goes, but nothing goes from a "Temp" that is
// a link; and an install whose staging folder loses files (or the whole folder) while it unpacks
// refuses to swap and keeps the installed bank.

#include "online/DownloadLeftovers.h"
#include "online/SampleBankInstaller.h"

#include "platform/FileLock.h"
#include "support/BankArchives.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int bigBankFiles = 4000;
constexpr int stoppedBankFiles = 100; // enough to stop an install early on; few to let it finish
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
    juce::File writeBigBank (int files = bigBankFiles) const
    {
        const auto file = home.getChildFile ("Big.zip");
        juce::ZipFile::Builder builder;
        juce::MemoryBlock block (bigBankFileBytes, true);

        for (int i = 0; i < files; ++i)
            builder.addEntry (new juce::MemoryInputStream (block, true), 0, "f" + juce::String (i) + ".wav", {});

        juce::FileOutputStream output (file);
        builder.writeToStream (output, nullptr);
        return file;
    }

    /** The staging folder in the banks once it holds enough files (at any depth), else none. */
    juce::File findStagingFolder() const
    {
        for (const auto& item : banks.findChildFiles (juce::File::findDirectories, false, "*"))
            if (item.getFileName().startsWith (SampleBankInstaller::stagingPrefix)
                && item.findChildFiles (juce::File::findFiles, true, "*.wav").size() >= filesBeforeTheKill)
                return item;

        return {};
    }

    /** Starts an install of a big bank as "Strings" in a child process, whose exit status is the
        install's outcome. */
    pid_t startBigInstall() const
    {
        const auto archive = writeBigBank (stoppedBankFiles);
        const auto child = ::fork();

        if (child == 0)
            ::_exit ((int) SampleBankInstaller::install (archive, banks, "Strings").outcome);

        return child;
    }

    /** Polls until the install's staging folder holds enough files; none when it never did. */
    juce::File waitForStagingFolder() const
    {
        juce::File staging;

        for (int i = 0; i < maxPolls && staging == juce::File(); ++i)
        {
            staging = findStagingFolder();

            if (staging == juce::File())
                ::usleep (pollMicroseconds);
        }

        return staging;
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

    const auto staging = waitForStagingFolder();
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

TEST_F (DownloadLeftoversTest, KeepsAnInstallWhoseOwnerHoldsItsLocksWhateverProcessIdItsNamesRecord)
{
    // The names of a process in another PID namespace record a number that means nothing here, or
    // one that is this process's own.
    for (const auto& owner : { juce::String ("999999999-"), DownloadLeftovers::ownerTag() })
    {
        SCOPED_TRACE (owner);
        const auto staging = banks.getChildFile (SampleBankInstaller::stagingPrefix + owner + "0123456789abcdef");
        const auto aside = banks.getChildFile (SampleBankInstaller::replacedPrefix + owner + "0123456789abcdef-Piano");
        const auto download =
            temp.getChildFile (SampleBankInstaller::downloadPrefix + owner + "fedcba9876543210-Piano.zip");
        ASSERT_TRUE (
            fixtures::writeFile (staging.getChildFile (DownloadLeftovers::stagedBankName).getChildFile ("a.wav"), "a"));
        ASSERT_TRUE (staging.getChildFile (DownloadLeftovers::lockFileName).create().wasOk());
        ASSERT_TRUE (fixtures::writeFile (aside.getChildFile ("Piano.sfz"), "<region>"));
        ASSERT_TRUE (download.replaceWithText ("zip"));

        // The install's owner: it holds the staging folder's lock and the download's, mid-swap.
        int ready[2], hold[2];
        ASSERT_EQ (::pipe (ready), 0);
        ASSERT_EQ (::pipe (hold), 0);
        const auto child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            FileLock stagingLock (staging.getChildFile (DownloadLeftovers::lockFileName), false);
            FileLock downloadLock (download, false);
            const char locked = stagingLock.tryLock() && downloadLock.tryLock() ? 'y' : 'n';
            char none = 0;
            (void) ::write (ready[1], &locked, 1);
            (void) ::read (hold[0], &none, 1);
            ::_exit (0);
        }

        char locked = 0;
        ASSERT_EQ (::read (ready[0], &locked, 1), 1);
        ASSERT_EQ (locked, 'y');

        const auto whileHeld = DownloadLeftovers::removeAll (banks, temp);
        EXPECT_TRUE (whileHeld.isEmpty()) << whileHeld.joinIntoString ("\n");
        EXPECT_TRUE (staging.getChildFile (DownloadLeftovers::stagedBankName).getChildFile ("a.wav").existsAsFile());
        EXPECT_TRUE (aside.getChildFile ("Piano.sfz").existsAsFile());
        EXPECT_FALSE (banks.getChildFile ("Piano").exists()) << "the swap's place is the install's";
        EXPECT_TRUE (download.existsAsFile());

        ::kill (child, SIGKILL);
        ASSERT_EQ (::waitpid (child, nullptr, 0), child);

        for (const auto fd : { ready[0], ready[1], hold[0], hold[1] })
            ::close (fd);

        const auto afterwards = DownloadLeftovers::removeAll (banks, temp);
        EXPECT_EQ (afterwards.size(), 3) << afterwards.joinIntoString ("\n");
        EXPECT_FALSE (staging.exists());
        EXPECT_FALSE (aside.exists());
        EXPECT_TRUE (banks.getChildFile ("Piano/Piano.sfz").existsAsFile()) << "the moved bank is back";
        EXPECT_FALSE (download.exists());
        ASSERT_TRUE (banks.getChildFile ("Piano").deleteRecursively());
    }
}

TEST_F (DownloadLeftoversTest, NeverFollowsATempThatIsALink)
{
    const auto photos = home.getChildFile ("Pictures");
    const auto holiday = photos.getChildFile ("holiday-photos.zip");
    const auto tagged = photos.getChildFile (SampleBankInstaller::downloadPrefix + juce::String ("999999999-")
                                             + "0123456789abcdef-Strings.zip");
    ASSERT_TRUE (fixtures::writeFile (holiday, "photos"));
    ASSERT_TRUE (tagged.replaceWithText ("zip"));
    ASSERT_TRUE (temp.deleteRecursively());
    ASSERT_TRUE (photos.createSymbolicLink (temp, false));

    const auto lines = DownloadLeftovers::removeAll (banks, temp);

    EXPECT_TRUE (holiday.existsAsFile());
    EXPECT_TRUE (tagged.existsAsFile());
    EXPECT_TRUE (temp.isSymbolicLink());
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("Left " + temp.getFullPathName() + " alone")) << lines[0];
}

TEST_F (DownloadLeftoversTest, AnInstallWhoseStagedFilesGoMissingKeepsTheInstalledBank)
{
    // What a start that took the install for a leftover would do while the install unpacks.
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> takeAway;
    } cases[] = {
        { "some of its files",
          [] (const juce::File& staging) {
              auto files = staging.findChildFiles (juce::File::findFiles, true, "*.wav");
              files.resize (juce::jmin (files.size(), filesBeforeTheKill / 2));

              for (const auto& file : files)
                  file.deleteFile();
          } },
        { "the whole folder", [] (const juce::File& staging) { staging.deleteRecursively(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto child = startBigInstall();
        ASSERT_GE (child, 0);
        const auto staging = waitForStagingFolder();
        ::kill (child, SIGSTOP);

        if (staging != juce::File())
            c.takeAway (staging);

        ::kill (child, SIGCONT);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_NE (staging, juce::File()) << "the install left no staging folder";
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), (int) SampleBankInstaller::Outcome::writeFailed);
        EXPECT_EQ (fixtures::listTree (banks), installed) << "the installed bank as it was, no staging folder";
    }
}
