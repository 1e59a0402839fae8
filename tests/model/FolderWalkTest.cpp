// The one walk of a user's folders: a link loop, two links to one folder, a deep tree, a folder
// of very many entries, /proc and a walk whose time runs out (driven by an injected clock) all end
// with what was found and a note; pipes and devices are never listed.

#include "model/FolderWalk.h"

#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
// Builds small trees of real files, links, pipes and odd names in a temporary folder, runs
// FolderWalk::find over them and compares the files and notes it returns. The fixture gives each
// test its own folder and removes it afterwards. Results are turned into paths relative to that
// folder and compared as ordered lists, so the tests fix the order of the listing as well as its
// content.
struct FolderWalkTest : ::testing::Test
{
    juce::File folder = fixtures::makeTemporaryFolder ("FolderWalkTest");

    // Deletes links themselves without following them, JUCE's default; this matters because some
    // tests leave links to /proc, /dev and the folder itself in here.
    ~FolderWalkTest() override { folder.deleteRecursively(); }

    juce::StringArray relativeNames (const FolderWalk::Result& result) const
    {
        juce::StringArray names;

        for (const auto& file : result.files)
            names.add (file.getRelativePathFrom (folder));

        return names;
    }
};

FolderWalk::Request sfzFiles()
{
    FolderWalk::Request request;
    request.wildcard = "*.sfz";
    return request;
}
} // namespace

TEST_F (FolderWalkTest, ListsEachRealFolderOnceWhateverLinksLeadBackToIt)
{
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("Strings/Strings.sfz"), "<region>"));
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("Piano.SFZ"), "<region>"));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Strings/back"), false));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("again"), false));
    ASSERT_TRUE (folder.getChildFile ("Strings").createSymbolicLink (folder.getChildFile ("same"), false));
    // The name matches the wildcard, so only the check of what the link leads to can keep it out
    // of the list.
    ASSERT_TRUE (fixtures::makeHostile (folder.getChildFile ("loop.sfz"), fixtures::HostileKind::linkLoop));

    const auto result = FolderWalk::find (folder, sfzFiles());

    // Piano.SFZ shows that the wildcard ignores case. The file in Strings appears once and under
    // its real folder, not under "same", and a folder skipped as already seen leaves no note.
    EXPECT_EQ (relativeNames (result), juce::StringArray ({ "Piano.SFZ", "Strings/Strings.sfz" }));
    EXPECT_TRUE (result.notes.isEmpty()) << result.notes.joinIntoString ("; ");
}

TEST_F (FolderWalkTest, ListsOnlyRegularFilesAndNeverOpensAPipe)
{
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("good.sfz"), "<region>"));
    const auto pipe = folder.getChildFile ("pipe.sfz");
    ASSERT_TRUE (fixtures::makeHostile (pipe, fixtures::HostileKind::namedPipe));
    ASSERT_TRUE (fixtures::makeHostile (folder.getChildFile ("zero.sfz"), fixtures::HostileKind::linkToDevZero));
    // Has to be in place before the walk, so that an open made during it is counted. Opening a
    // pipe for reading can block until a writer comes, which would hang a walk that tried it.
    fixtures::OpenWatch watch (pipe);

    const auto result = FolderWalk::find (folder, sfzFiles());

    EXPECT_EQ (relativeNames (result), juce::StringArray ({ "good.sfz" }));
    EXPECT_EQ (watch.takeEvents(), 0);
}

TEST_F (FolderWalkTest, StopsAtEachBoundWithWhatItFoundAndANote)
{
    // A tree deeper than the cap, a folder of more entries than the cap, and a clock that jumps
    // past the budget: each walk ends with the files found before and one note.
    auto deep = folder.getChildFile ("deep");
    ASSERT_TRUE (fixtures::writeFile (deep.getChildFile ("top.sfz"), "<region>"));

    // Puts bottom.sfz 40 folders below top.sfz, far past the depth of 8 set below, so only top.sfz
    // is found.
    for (int level = 0; level < 40; ++level)
        deep = deep.getChildFile ("d");

    ASSERT_TRUE (fixtures::writeFile (deep.getChildFile ("bottom.sfz"), "<region>"));

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE (
            fixtures::writeFile (folder.getChildFile ("many/" + juce::String (i).paddedLeft ('0', 2) + ".sfz"), "x"));

    struct Case
    {
        const char* label;
        const char* root;
        FolderWalk::Limits limits;
        int expectedFiles;
        const char* note;
    };

    FolderWalk::Limits shallow;
    shallow.maxDepth = 8;
    FolderWalk::Limits fewEntries;
    fewEntries.maxEntries = 10;
    FolderWalk::Limits slowClock;
    double now = 0.0;
    slowClock.budgetMilliseconds = 1000.0;
    // The lambda holds a reference, so the copy of the limits in the table still advances this
    // same local. The first look reads 100 and the eleventh 1100, which is the whole budget of
    // 1000 later; no real time passes.
    slowClock.clock = [&now] { return now += 100.0; }; // each look at the clock costs 100 ms

    const Case cases[] = {
        { "a deep tree", "deep", shallow, 1, "deeper than 8" },
        { "very many entries", "many", fewEntries, 10, "after 10 entries" },
        { "time running out", "many", slowClock, 10, "time ran out" },
    };

    for (const auto& c : cases)
    {
        const auto result = FolderWalk::find (folder.getChildFile (c.root), sfzFiles(), c.limits);
        EXPECT_EQ (result.files.size(), c.expectedFiles) << c.label;
        // An assertion that ends the test, because the next line indexes the first note.
        ASSERT_EQ (result.notes.size(), 1) << c.label;
        EXPECT_TRUE (result.notes[0].contains (c.note)) << c.label << ": " << result.notes[0];
    }
}

TEST_F (FolderWalkTest, NeverEntersTheKernelsFolders)
{
    ASSERT_TRUE (juce::File ("/proc").createSymbolicLink (folder.getChildFile ("proc"), false));
    ASSERT_TRUE (juce::File ("/dev").createSymbolicLink (folder.getChildFile ("dev"), false));

    FolderWalk::Request everything;
    const auto result = FolderWalk::find (folder, everything);
    EXPECT_TRUE (result.files.isEmpty());
    // One note for each of the two links.
    EXPECT_EQ (result.notes.size(), 2) << result.notes.joinIntoString ("; ");

    EXPECT_TRUE (FolderWalk::find (juce::File ("/sys"), everything).files.isEmpty());
    EXPECT_TRUE (FolderWalk::isSystemFolder ("/proc/self"));
    // Shares its first letters with /proc but is not inside it, so a bare prefix comparison would
    // fail here.
    EXPECT_FALSE (FolderWalk::isSystemFolder ("/procedures"));
}

TEST_F (FolderWalkTest, ListsMatchingFoldersAsBundlesWithoutEnteringThem)
{
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("Gain.vst3/Contents/x86_64-linux/Gain.so"), "x"));
    // Maker does not match the wildcard and has to be entered for the bundle inside it to be
    // found.
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("Maker/Delay.vst3/Contents/x86_64-linux/Delay.so"), "x"));

    FolderWalk::Request bundles;
    bundles.wildcard = "*.vst3";
    bundles.listMatchingFolders = true;
    EXPECT_EQ (relativeNames (FolderWalk::find (folder, bundles)),
               juce::StringArray ({ "Gain.vst3", "Maker/Delay.vst3" }));
}

TEST_F (FolderWalkTest, LeavesOutNamesThatAreNotUtf8WithTheirBytesInANoteAndKeepsOddUtf8NamesWhole)
{
    // Made by their raw bytes: a juce::String cannot hold a name that is not UTF-8.
    const auto make = [this] (const char* name) {
        const auto path = folder.getFullPathName().toStdString() + "/" + name;
        if (auto* file = std::fopen (path.c_str(), "w"))
            std::fclose (file);
    };

    // In UTF-8 the byte e9 must be followed by continuation bytes, and a full stop is not one. The
    // bytes ff and fe in the next name never occur in UTF-8 at all.
    make ("Bank\xe9.sfz");
    make ("bad\xff\xfename.sfz");
    make ("Two\nLines.sfz");
    make ("Tab\tStop.sfz");
    make ("\xce\xbc-Law.sfz");
    // Just as unreadable, but it does not match the wildcard, so no note is expected for it.
    make ("other\xe9.txt");

    const auto result = FolderWalk::find (folder, sfzFiles());
    auto notes = result.notes;
    // The sort respects case, which puts "Bank" before "bad" as in the expected list; ignoring
    // case would swap the two.
    notes.sort (false); // in the order the folder lists them

    juce::StringArray listed, leftOut;
    listed.add ("Tab\tStop.sfz");
    listed.add ("Two\nLines.sfz");
    listed.add (juce::String::fromUTF8 ("\xce\xbc-Law.sfz"));
    // The doubled backslash makes the expected note hold the four characters \xe9 as text, not the
    // byte itself.
    leftOut.add ("left out " + folder.getFullPathName() + "/Bank\\xe9.sfz: its name is not UTF-8");
    leftOut.add ("left out " + folder.getFullPathName() + "/bad\\xff\\xfename.sfz: its name is not UTF-8");

    EXPECT_EQ (relativeNames (result), listed);
    EXPECT_EQ (notes, leftOut) << result.notes.joinIntoString ("\n");
}
