// The desktop launcher: only http and https addresses with a host reach the browser, only files
// and folders that exist reach the file manager (as their folder), and nothing refused starts a
// program.

#include "platform/DesktopLauncher.h"

#include "support/TemporaryHome.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

TEST (DesktopLauncher, HandsOnlyWebAddressesWithAHostToTheBrowser)
{
    const struct
    {
        const char* address;
        bool accepted;
    } cases[] = {
        { "http://example.com", true },
        { "https://example.com/path?query=1#part", true },
        { "HTTPS://EXAMPLE.COM/", true },
        { "https://user@example.com:8080/", true },
        { "https://", false },
        { "https:///path", false },
        { "http://:80/", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "mailto:someone@example.com", false },
        { "ftp://example.com/file", false },
        { "/usr/bin/xterm", false },
        { "example.com", false },
        { "", false },
        { "https://example.com/a b", false },
        { "https://example.com/\n--help", false },
        { "https://example.com/\t", false },
    };

    for (const auto& c : cases)
    {
        // A fresh recorder for each case starts its lists empty, so the expected size is exactly 1
        // or 0.
        fixtures::LaunchRecorder recorder;
        EXPECT_EQ (DesktopLauncher::openWebPage (juce::URL (c.address)), c.accepted) << c.address;
        // The return value alone would not show that a refused address started nothing, so the
        // recorded launches are checked as well.
        EXPECT_EQ (recorder.webPages.size(), c.accepted ? 1 : 0) << c.address;
        EXPECT_TRUE (recorder.folders.isEmpty());
    }
}

TEST (DesktopLauncher, PassesTheAddressOnUnchanged)
{
    fixtures::LaunchRecorder recorder;
    // The escaped space and the two query parameters would reveal any decoding or rebuilding on
    // the way, for instance %20 turning into a plain space.
    const juce::String address ("https://example.com/bank?name=Deep%20Bass&v=2");

    EXPECT_TRUE (DesktopLauncher::openWebPage (juce::URL (address)));
    EXPECT_EQ (recorder.webPages, juce::StringArray (address));
}

TEST (DesktopLauncher, ShowsExistingFilesAndFoldersAsTheirFolder)
{
    fixtures::TemporaryHome home;
    fixtures::LaunchRecorder recorder;
    const auto folder = home.getHome().getChildFile ("logs");
    const auto file = folder.getChildFile ("run.txt");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("log"));

    EXPECT_TRUE (DesktopLauncher::revealInFileManager (file));
    EXPECT_TRUE (DesktopLauncher::revealInFileManager (folder));
    // Refused although its parent folder exists: there is no falling back to the nearest existing
    // folder.
    EXPECT_FALSE (DesktopLauncher::revealInFileManager (folder.getChildFile ("missing.txt")));
    // A default juce::File has an empty path and counts as not existing.
    EXPECT_FALSE (DesktopLauncher::revealInFileManager (juce::File()));

    // run.txt is recorded as its parent logs, and logs as itself, hence the same folder twice. The
    // two refused calls add nothing.
    EXPECT_EQ (recorder.folders, juce::Array<juce::File> ({ folder, folder }));
    EXPECT_TRUE (recorder.webPages.isEmpty());
}

TEST (DesktopLauncher, TheRecorderStepsAsideWhenItGoes)
{
    // Recorders nest: the newest one takes the launches, and its destruction hands them back to
    // the one before. The inner block matters, because inner must be gone before the second
    // address is opened.
    fixtures::LaunchRecorder outer;
    {
        fixtures::LaunchRecorder inner;
        DesktopLauncher::openWebPage (juce::URL ("https://example.com/inner"));
        EXPECT_EQ (inner.webPages.size(), 1);
    }

    DesktopLauncher::openWebPage (juce::URL ("https://example.com/outer"));
    // Comparing the whole list also proves that the inner launch never reached the outer recorder.
    EXPECT_EQ (outer.webPages, juce::StringArray ("https://example.com/outer"));
}
