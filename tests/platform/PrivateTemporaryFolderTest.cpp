// The temporary folders a process makes for itself: what is removed of them after the process that
// made one ended without removing it, and what is kept. In a temporary directory of the test's own
// (TMPDIR), so that other programs' folders are never touched.

#include "platform/PrivateTemporaryFolder.h"
#include "platform/FileLock.h"
#include "platform/WatchedProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const juce::String prefix ("pelvanore-leftover-");

void changedMinutesAgo (const juce::File& folder, int minutes)
{
    folder.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (minutes));
}
} // namespace

TEST (PrivateTemporaryFolder, TheFoldersNobodyHoldsGoOnceUnchangedForAWhile)
{
    const auto directory = fixtures::makeTemporaryFolder ("pelvanore-temporary-");
    {
        const fixtures::TemporaryDirectoryAt tmp (directory);

        enum class Holder
        {
            nobody,
            thisProcess,    // a shared lock, as an add in progress holds its folder
            anEndedProcess, // a process held it and was killed
            aRunningProcess
        };

        const struct
        {
            const char* what;
            bool madeByMake; // else a folder of another name
            Holder holder;
            int unchangedMinutes;
            bool removed;
        } cases[] = {
            { "left by nobody", true, Holder::nobody, 2, true },
            { "held by this process", true, Holder::thisProcess, 2, false },
            { "held by a process that was killed", true, Holder::anEndedProcess, 2, true },
            { "held by a running process", true, Holder::aRunningProcess, 2, false },
            { "just made, not yet held", true, Holder::nobody, 0, false },
            { "of another name", false, Holder::nobody, 2, false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto folder =
                c.madeByMake ? PrivateTemporaryFolder::make (prefix) : directory.getChildFile (prefix + "other-name");
            ASSERT_TRUE (folder.createDirectory().wasOk());
            ASSERT_EQ (folder.getParentDirectory(), directory);
            folder.getChildFile ("described.txt").replaceWithText ("what a child wrote");

            std::unique_ptr<FileLock> held;
            WatchedProcess holder;

            if (c.holder == Holder::thisProcess)
            {
                held = std::make_unique<FileLock> (folder, false, FileLock::Kind::shared);
                ASSERT_TRUE (held->tryLock());
            }
            else if (c.holder == Holder::anEndedProcess || c.holder == Holder::aRunningProcess)
            {
                // The shell opens the folder, locks it and becomes the sleep that holds the lock.
                ASSERT_TRUE (
                    holder.start ({ "/bin/sh", "-c", "exec 9<\"$0\" && /usr/bin/flock --shared 9 && exec /bin/sleep 60",
                                    folder.getFullPathName() }));

                // Until the child holds it, an exclusive lock can be taken.
                FileLock probe (folder, false, FileLock::Kind::exclusive);
                for (int i = 0; i < 1000 && probe.tryLock(); ++i)
                {
                    probe.unlock();
                    juce::Thread::sleep (10);
                }

                ASSERT_TRUE (probe.isHeldElsewhere()) << "the child did not take its lock";

                if (c.holder == Holder::anEndedProcess)
                    holder.kill();
            }

            changedMinutesAgo (folder, c.unchangedMinutes);
            PrivateTemporaryFolder::removeUnheld (prefix, juce::RelativeTime::minutes (1));
            EXPECT_EQ (! folder.exists(), c.removed);

            holder.kill();
            held.reset();
            folder.deleteRecursively();
        }
    }
    directory.deleteRecursively();
}
