// New files only: a name that exists, as a file, a folder or a link (also one that points at a
// file someone else wants overwritten, or at nothing), is refused and left as it was; a fresh name
// is written with the bytes and readable by the user alone; the temporary-folder writer picks a
// fresh name every time.

#include "platform/NewFile.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
class NewFileTest : public ::testing::Test
{
protected:
    ~NewFileTest() override { folder.deleteRecursively(); }

    juce::File folder { fixtures::makeTemporaryFolder ("pelvanore-newfile-") };
};

TEST_F (NewFileTest, RefusesEveryNameThatExistsAndLeavesItAsItWas)
{
    const auto victim = folder.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    const auto existing = folder.getChildFile ("screenshot.png");
    ASSERT_TRUE (existing.replaceWithText ("old"));
    const auto link = folder.getChildFile ("link.png");
    ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto dangling = folder.getChildFile ("dangling.png");
    ASSERT_EQ (::symlink (folder.getChildFile ("nowhere").getFullPathName().toRawUTF8(),
                          dangling.getFullPathName().toRawUTF8()),
               0);
    const auto subfolder = folder.getChildFile ("sub.png");
    ASSERT_TRUE (subfolder.createDirectory());

    const char bytes[] = "new";

    for (const auto& file : { existing, link, dangling, subfolder })
        EXPECT_FALSE (writeNewFile (file, bytes, sizeof (bytes))) << file.getFileName();

    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_EQ (existing.loadFileAsString(), "old");
    EXPECT_FALSE (folder.getChildFile ("nowhere").exists()) << "a dangling link is not followed";
    EXPECT_FALSE (writeNewFile (folder.getChildFile ("missing/x.png"), bytes, sizeof (bytes)));
}

TEST_F (NewFileTest, WritesAFreshNameForTheUserAlone)
{
    const auto file = folder.getChildFile ("fresh.png");
    const char bytes[] = { 1, 2, 3, 0, 4 };
    ASSERT_TRUE (writeNewFile (file, bytes, sizeof (bytes)));

    juce::MemoryBlock read;
    ASSERT_TRUE (file.loadFileAsData (read));
    EXPECT_EQ (read, juce::MemoryBlock (bytes, sizeof (bytes)));

    struct stat info
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST_F (NewFileTest, TheFolderWriterPicksAFreshNameEachTime)
{
    const juce::MemoryBlock data ("png", 3);
    const auto first = writeNewFileIn (folder, "screenshot", ".png", data);
    const auto second = writeNewFileIn (folder, "screenshot", ".png", data);

    ASSERT_TRUE (first.existsAsFile());
    ASSERT_TRUE (second.existsAsFile());
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getParentDirectory(), folder);
    EXPECT_TRUE (first.getFileName().startsWith ("screenshot-"));
    EXPECT_EQ (first.getFileExtension(), ".png");
    EXPECT_EQ (first.loadFileAsString(), "png");

    EXPECT_EQ (writeNewFileIn (folder.getChildFile ("missing"), "screenshot", ".png", data), juce::File())
        << "no folder, no file";
}
} // namespace
