// The downloads folder as xdg-user-dir names it from the test home's user-dirs file, and which of
// the program's answers count: only an existing folder named by an absolute path.

#include "platform/DownloadsFolder.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

TEST (DownloadsFolderTest, TakesOnlyAnExistingAbsoluteFolderFromTheAnswer)
{
    fixtures::TemporaryHome home;
    const auto downloads = home.getHome().getChildFile ("Fetched");
    ASSERT_TRUE (downloads.createDirectory());
    ASSERT_TRUE (home.getHome().getChildFile ("a file").replaceWithText ("x"));
    const auto path = downloads.getFullPathName();

    const struct
    {
        juce::String output;
        juce::File expected;
    } cases[] = {
        { path + "\n", downloads },
        { path, downloads },
        { path + "\nsecond line\n", downloads },
        { path + "\r\n", {} },
        { path + "/missing\n", {} },
        { home.getHome().getChildFile ("a file").getFullPathName() + "\n", {} },
        { "Fetched\n", {} },
        { "~/Fetched\n", {} },
        { "\n", {} },
        { "", {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DownloadsFolder::fromOutput (c.output), c.expected) << c.output;
}

TEST (DownloadsFolderTest, AsksXdgUserDirForTheFolderTheUserDirsFileNames)
{
    fixtures::TemporaryHome home;
    const auto downloads = home.getHome().getChildFile ("My Downloads");
    const auto userDirs = home.getConfigFolder().getChildFile ("user-dirs.dirs");

    const struct
    {
        const char* line; // the user-dirs file's DOWNLOAD line, null for no file
        juce::File expected;
    } cases[] = {
        { "XDG_DOWNLOAD_DIR=\"$HOME/My Downloads\"", downloads },
        { "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"", {} },
        { nullptr, home.getHome() }, // the program's own fallback
    };

    ASSERT_TRUE (downloads.createDirectory());
    ASSERT_TRUE (home.getConfigFolder().createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line == nullptr ? "no file" : c.line);
        userDirs.deleteFile();

        if (c.line != nullptr)
            ASSERT_TRUE (userDirs.replaceWithText (juce::String (c.line) + "\n", false, false, "\n"));

        EXPECT_EQ (DownloadsFolder::find(), c.expected);
    }
}
