// The one reader of files from a user's folders: a regular file within its cap is read whole;
// a link to a device, a named pipe (never opened), a folder, a file past the cap and a link loop
// are refused at once with their reason, and nothing past the cap is ever held.

#include "model/UserFile.h"

#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::int64 cap = 1024;

struct UserFileTest : ::testing::Test
{
    juce::File folder = fixtures::makeTemporaryFolder ("UserFileTest");

    ~UserFileTest() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (UserFileTest, RefusesEveryHostileKindAtOnceWithItsReason)
{
    for (const auto& c : fixtures::hostileCases)
    {
        const auto file = folder.getChildFile (juce::String (c.label).replaceCharacter (' ', '-'));
        ASSERT_TRUE (fixtures::makeHostile (file, c.kind)) << c.label;
        fixtures::OpenWatch watch (file);

        juce::MemoryBlock data;
        juce::String problem;
        EXPECT_FALSE (UserFile::read (file, cap, data, problem)) << c.label;
        EXPECT_TRUE (problem.contains (c.reason)) << c.label << ": " << problem;
        EXPECT_EQ (data.getSize(), 0u) << c.label;

        juce::String text;
        EXPECT_FALSE (UserFile::readText (file, cap, text, problem)) << c.label;
        // A stream is read in pieces: only what is no regular file is refused.
        if (c.kind != fixtures::HostileKind::hugeSparseFile)
            EXPECT_EQ (UserFile::openStream (file, problem), nullptr) << c.label;

        if (c.kind == fixtures::HostileKind::namedPipe)
        {
            ASSERT_TRUE (watch.isWatching());
            EXPECT_EQ (watch.takeEvents(), 0) << "the named pipe was opened";
        }
    }
}

TEST_F (UserFileTest, CountsTheBytesItReadsNotTheStatedSize)
{
    // /dev/zero states a size of 0 and never ends; a file just past the cap is refused; one at
    // the cap is read whole.
    juce::MemoryBlock data;
    juce::String problem;

    EXPECT_FALSE (UserFile::read (juce::File ("/dev/zero"), cap, data, problem));
    EXPECT_TRUE (problem.contains ("device")) << problem;

    const auto atCap = folder.getChildFile ("at-cap.txt");
    const auto pastCap = folder.getChildFile ("past-cap.txt");
    ASSERT_TRUE (fixtures::writeFile (atCap, juce::String::repeatedString ("a", (int) cap)));
    ASSERT_TRUE (fixtures::writeFile (pastCap, juce::String::repeatedString ("a", (int) cap + 1)));

    EXPECT_TRUE (UserFile::read (atCap, cap, data, problem)) << problem;
    EXPECT_EQ ((juce::int64) data.getSize(), cap);

    EXPECT_FALSE (UserFile::read (pastCap, cap, data, problem));
    EXPECT_EQ (problem, UserFile::describeTooLong (cap));
    EXPECT_EQ (data.getSize(), 0u);
}

TEST_F (UserFileTest, ReadsTextAsUtf8OrUtf16AfterItsMark)
{
    const auto utf8 = folder.getChildFile ("utf8.lua");
    const auto utf16 = folder.getChildFile ("utf16.lua");
    ASSERT_TRUE (fixtures::writeFile (utf8, juce::CharPointer_UTF8 ("\xef\xbb\xbfPrint (\"caf\xc3\xa9\")")));
    ASSERT_TRUE (utf16.replaceWithText ("Print (1)", true, true));

    juce::String text, problem;
    ASSERT_TRUE (UserFile::readText (utf8, cap, text, problem)) << problem;
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("Print (\"caf\xc3\xa9\")")));
    ASSERT_TRUE (UserFile::readText (utf16, cap, text, problem)) << problem;
    EXPECT_EQ (text, "Print (1)");
}

TEST_F (UserFileTest, KeepsAFileInsideTheFolderThatIsMeantToHoldIt)
{
    const auto bank = folder.getChildFile ("bank");
    const auto outside = folder.getChildFile ("outside.wav");
    ASSERT_TRUE (fixtures::writeFile (bank.getChildFile ("inside.wav"), "RIFF"));
    ASSERT_TRUE (fixtures::writeFile (outside, "RIFF"));
    ASSERT_TRUE (outside.createSymbolicLink (bank.getChildFile ("escape.wav"), false));
    ASSERT_TRUE (bank.getChildFile ("inside.wav").createSymbolicLink (bank.getChildFile ("alias.wav"), false));

    EXPECT_EQ (UserFile::findProblem (bank.getChildFile ("inside.wav"), bank), "");
    EXPECT_EQ (UserFile::findProblem (bank.getChildFile ("alias.wav"), bank), "");
    EXPECT_TRUE (UserFile::findProblem (bank.getChildFile ("escape.wav"), bank).contains ("outside"));
    EXPECT_TRUE (UserFile::findProblem (bank.getChildFile ("../outside.wav"), bank).contains ("outside"));
    EXPECT_EQ (UserFile::findProblem (bank.getChildFile ("escape.wav")), "");
}

TEST_F (UserFileTest, ResolvesALinkSoThatAWriteKeepsIt)
{
    const auto target = folder.getChildFile ("real/Dunmerro.settings");
    const auto link = folder.getChildFile ("Dunmerro.settings");
    ASSERT_TRUE (fixtures::writeFile (target, "<PROPERTIES/>"));
    ASSERT_TRUE (target.createSymbolicLink (link, false));

    EXPECT_EQ (UserFile::resolveLinks (link), target);
    EXPECT_EQ (UserFile::resolveLinks (target), target);

    const auto missing = folder.getChildFile ("missing.settings");
    EXPECT_EQ (UserFile::resolveLinks (missing), missing);
}
