// The file lock's promise to the code that removes what it locked: a lock taken is on the file its
// name leads to, even when another holder removed the file between the open and the lock.

#include "platform/FileLock.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** A maker that locks a file (made when missing) and a remover that removes the file whenever it
    holds its lock, as a start that finds a lock file nobody holds does, racing for rounds. The
    number of locks the maker took on a file no longer in its place. */
int countLocksOnRemovedFiles (const juce::File& file, int rounds)
{
    std::atomic<bool> making { true };
    std::atomic<int> lost { 0 };

    std::thread remover ([&] {
        while (making.load())
        {
            FileLock probe (file, false);

            if (probe.tryLock())
                file.deleteFile();
        }
    });

    for (int round = 0; round < rounds; ++round)
    {
        FileLock lock (file);

        if (! lock.lock (1000))
            continue;

        if (! lock.isOnItsFile())
            ++lost;

        // Removed while locked, so that the next round makes it again.
        file.deleteFile();
    }

    making = false;
    remover.join();
    return lost.load();
}
} // namespace

TEST (FileLock, ALockIsTakenOnTheFileItsNameLeadsTo)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-file-lock-");
    const auto file = folder.getChildFile ("held.lock");

    EXPECT_EQ (countLocksOnRemovedFiles (file, 2000), 0);

    folder.deleteRecursively();
}

TEST (FileLock, AFileThatIsMissingIsNotMadeWhenAskedNotTo)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-file-lock-");
    const auto file = folder.getChildFile ("absent.lock");

    FileLock lock (file, false);
    EXPECT_FALSE (lock.tryLock());
    EXPECT_FALSE (lock.isHeldElsewhere());
    EXPECT_FALSE (file.exists());

    FileLock made (file);
    ASSERT_TRUE (made.tryLock());
    EXPECT_TRUE (made.isOnItsFile());

    // Another holder (another open of the file) must wait.
    FileLock other (file, false);
    EXPECT_FALSE (other.tryLock());
    EXPECT_TRUE (other.isHeldElsewhere());

    made.unlock();
    EXPECT_TRUE (other.tryLock());

    folder.deleteRecursively();
}

TEST (FileLock, SharedHoldersKeepAnExclusiveOneOutAndItThem)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-file-lock-");

    // A folder, as the views of LV2 bundles are held.
    FileLock first (folder, false, FileLock::Kind::shared);
    FileLock second (folder, false, FileLock::Kind::shared);
    FileLock remover (folder, false, FileLock::Kind::exclusive);

    ASSERT_TRUE (first.tryLock());
    EXPECT_TRUE (second.tryLock()) << "shared holders share";
    EXPECT_FALSE (remover.tryLock());
    EXPECT_TRUE (remover.isHeldElsewhere());

    first.unlock();
    EXPECT_FALSE (remover.tryLock()) << "one shared holder is enough";
    second.unlock();
    ASSERT_TRUE (remover.tryLock());

    FileLock late (folder, false, FileLock::Kind::shared);
    EXPECT_FALSE (late.tryLock());
    EXPECT_TRUE (late.isHeldElsewhere());

    remover.unlock();
    folder.deleteRecursively();
}
