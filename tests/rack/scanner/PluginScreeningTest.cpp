// The screening's keys and files: keys keep only the sanitising rule's characters, so two bundles
// whose names differ only elsewhere share one entry (the later identifier wins); LV2 identifiers
// are keyed by their URI; the skip list; "screening.txt" and the next unscanned entry; the folder
// list of the plug-in folder panel.

#include "rack/scanner/PluginScreening.h"
#include "model/PluginFolderList.h"
#include "rack/hosted/PluginCache.h"
#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST (PluginScreening, KeysKeepTheSanitisedNameAndALaterIdentifierReplacesAnEarlierOne)
{
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;

    // The key is the format's name, an underscore and the sanitised name. For VST3 only the
    // bundle's own name counts, so the folder and ".vst3" drop out, and the sanitising then
    // removes the space.
    EXPECT_EQ (PluginScreening::makeKey (vst3, "/plugins/My Synth.vst3"), "VST3_MySynth");
    // An LV2 key is made from the whole URI: the leading "http" is gone, while host, path and
    // fragment run together once the slashes, the dot and "#" are dropped.
    EXPECT_EQ (PluginScreening::makeKey (lv2, "http://example.org/plugins/amp#stereo"),
               "LV2_exampleorgpluginsampstereo");
    // Letters, "_", "-" and "+" survive, while the dot, the space and "!" are removed rather than
    // replaced.
    EXPECT_EQ (PluginCache::sanitise ("a.b c_d-e+f!"), "abc_d-e+f");

    PluginScreening::List list;
    PluginScreening::addEntry (list, PluginScreening::makeKey (vst3, "/one/My Synth.vst3"), "/one/My Synth.vst3");
    PluginScreening::addEntry (list, "VST3_Other", "/one/Other.vst3");
    // This bundle has no space in its name but gives the same key, VST3_MySynth, as the first one,
    // so it takes over that entry instead of adding a third.
    PluginScreening::addEntry (list, PluginScreening::makeKey (vst3, "/two/MySynth.vst3"), "/two/MySynth.vst3");

    ASSERT_EQ (list.size(), 2u);
    // The replaced entry keeps its place at the front, ahead of VST3_Other; only its identifier
    // changes, from /one to /two.
    EXPECT_EQ (list[0], (PluginScreening::Entry { "VST3_MySynth", "/two/MySynth.vst3" }));
}

TEST (PluginScreening, SkipsEmptyNamesTheProgramItselfAndSystemPlugins)
{
    // A name of blanks counts as empty, and case is ignored. A full path or URI works as well as a
    // bare name.
    for (const auto* name : { "", "  ", "AUDelay", "audelay", "/usr/lib/vst3/Dunmerro.vst3",
                              "https://pelvanore.example/plugins/Corvella" })
        EXPECT_TRUE (PluginScreening::isSkippedPlugin (name)) << name;

    // "AUDelay2" passes because a system plug-in's name must match as a whole, not as a prefix.
    for (const auto* name : { "AUDelay2", "/usr/lib/vst3/Reverb.vst3" })
        EXPECT_FALSE (PluginScreening::isSkippedPlugin (name)) << name;
}

TEST (PluginScreening, TheProgramsOwnPluginsAreKnownByTheirNameOrIdentifierNotByTheFoldersAbove)
{
    // A plug-in is the program's own by its name or its identifier (a bundle's name, an LV2 URI),
    // for either edition; a folder above a bundle names no plug-in.
    const auto describe = [] (const char* name, const char* identifier) {
        // The format is "LV2" in every case, even where the identifier is a .vst3 path, so the
        // expected results differ only by name and identifier.
        juce::PluginDescription description;
        description.name = name;
        description.pluginFormatName = "LV2";
        description.fileOrIdentifier = identifier;
        return description;
    };

    // An empty edition means that the plug-in is not the program's own. "My dunmerro" is found by
    // its name, ignoring case, but its URI ends in "amp", so a scan that sees only the identifier
    // lets it through. "/home/dunmerro/plugins/Amp.vst3" matches neither way, because the match is
    // in a folder's name.
    const struct
    {
        juce::PluginDescription description;
        const char* edition; // found by the name or the identifier
        bool screenedOut;    // by the identifier alone, as a folder scan screens it
    } cases[] = {
        { describe ("Dunmerro", "https://pelvanore.example/plugins/Dunmerro"), "Dunmerro", true },
        { describe ("Outside Drive", "http://example.org/corvella-copy"), "Corvella", true },
        { describe ("My dunmerro", "http://example.org/amp"), "Dunmerro", false },
        { describe ("Amp", "/plugins/Corvella.vst3"), "Corvella", true },
        { describe ("Amp", "/home/dunmerro/plugins/Amp.vst3"), "", false },
        { describe ("Amp", "http://example.org/amp"), "", false },
    };

    for (const auto& c : cases)
    {
        const auto& identifier = c.description.fileOrIdentifier;
        EXPECT_EQ (PluginScreening::findOwnEdition (c.description), c.edition) << identifier;
        // The identifier is reduced to its name first, and the description's name is not passed
        // on, which is why this result can differ from the edition found above.
        EXPECT_EQ (PluginScreening::isSkippedPlugin (PluginScreening::nameOfIdentifier (identifier)), c.screenedOut)
            << identifier;
    }

    EXPECT_TRUE (PluginScreening::describeOwnPlugin ("Corvella").contains ("program's own plug-ins (Corvella)"));
}

TEST (PluginScreening, TheScreeningFileRoundTripsAndTheNextEntryIsTheFirstWithoutAMarker)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-screening-");
    const PluginScreening::List list { { "VST3_A", "/a.vst3" }, { "LV2_B", "urn:b" }, { "VST3_C", "/c.vst3" } };

    ASSERT_TRUE (PluginScreening::writeScreeningFile (folder, list));
    // Each entry takes two lines, the key and then the identifier, each ended by CR LF. Reading
    // depends on this pairing, so neither part may hold a line break.
    EXPECT_EQ (folder.getChildFile ("screening.txt").loadFileAsString(),
               "VST3_A\r\n/a.vst3\r\nLV2_B\r\nurn:b\r\nVST3_C\r\n/c.vst3\r\n");
    EXPECT_EQ (PluginScreening::readScreeningFile (folder), list);

    EXPECT_EQ (PluginScreening::findNextUnscanned (list, folder)->key, "VST3_A");
    // A marker is a file named after the key, in the same folder as the list. Its existence is
    // enough; this one is empty.
    folder.getChildFile ("VST3_A.txt").create();
    EXPECT_EQ (PluginScreening::findNextUnscanned (list, folder)->key, "LV2_B");
    folder.getChildFile ("LV2_B.txt").create();
    folder.getChildFile ("VST3_C.txt").create();
    EXPECT_FALSE (PluginScreening::findNextUnscanned (list, folder).has_value());
    // A folder that doesn't exist gives no next entry, although no entry can have a marker there.
    EXPECT_FALSE (PluginScreening::findNextUnscanned (list, folder.getChildFile ("missing")).has_value());

    folder.deleteRecursively();
}

TEST (PluginScreening, EachFormatSearchesOnlyItsOwnFolders)
{
    const auto root = fixtures::makeTemporaryFolder ("pelvanore-search-");
    const auto lv2 = root.getChildFile ("lv2"), vst3 = root.getChildFile ("vst3"), both = root.getChildFile ("both"),
               vendor = root.getChildFile ("vendor"), empty = root.getChildFile ("empty");
    // Empty directories do as bundles here, since the search path is chosen by the names found,
    // not by what the bundles contain.
    lv2.getChildFile ("reverb.lv2").createDirectory();
    vst3.getChildFile ("Delay.vst3").createDirectory();
    both.getChildFile ("eq.lv2").createDirectory();
    both.getChildFile ("Eq.vst3").createDirectory();
    vendor.getChildFile ("Maker/Synth.vst3").createDirectory(); // VST3 allows a maker's sub-folder
    empty.createDirectory();

    juce::FileSearchPath all;
    // The last folder is itself a bundle, as when a user picks the .lv2 directory instead of the
    // one above it.
    for (const auto& folder : { lv2, vst3, both, vendor, empty, lv2.getChildFile ("reverb.lv2") })
        all.add (folder);

    const auto foldersOf = [&] (const char* format) {
        juce::StringArray names;
        const auto path = PluginScreening::searchPathOfFormat (format, all);
        // Paths are taken relative to the root, so the expected lists don't depend on where the
        // temporary folder lies.
        for (int i = 0; i < path.getNumPaths(); ++i)
            names.add (path[i].getRelativePathFrom (root));
        return names;
    };

    // The order given is kept, and a folder that is itself an .lv2 bundle stays in the LV2 path.
    EXPECT_EQ (foldersOf ("LV2"), juce::StringArray ({ "lv2", "both", "lv2/reverb.lv2" }));
    // "vendor" counts through the bundle one level down. "empty" holds neither kind and is left to
    // VST3 alone.
    EXPECT_EQ (foldersOf ("VST3"), juce::StringArray ({ "vst3", "both", "vendor", "empty" }));
    root.deleteRecursively();
}

TEST (PluginFolderList, AddsOnceRemovesByRowAndWritesTheSetting)
{
    // The setting as it has always been written: split at ";", a quoted part keeps its ";" (and
    // loses its quotes), empty entries dropped.
    PluginFolderList folders ("/a;\"/b;c\";;/d");
    EXPECT_EQ (folders.getFolders(), juce::StringArray ({ "/a", "/b;c", "/d" }));

    EXPECT_FALSE (folders.add ("/a"));
    // Folders are compared with case, so "/A" is a new entry beside "/a" and goes to the end.
    EXPECT_TRUE (folders.add ("/A"));
    // A row past the end changes nothing and returns false.
    EXPECT_FALSE (folders.remove (9));
    // Row 1 is "/b;c", the one folder that needed quotes, so the text below has none.
    EXPECT_TRUE (folders.remove (1));
    EXPECT_EQ (folders.toSettingText(), "/a;/d;/A") << "plain folders keep the plain form";
}

TEST (PluginFolderList, EveryFolderComesBackAsItWasSaved)
{
    // These folders hold the characters that the setting's text could take for its own: the
    // separator, quotes and percent signs. "/%3B" must come back as those four characters, not as
    // "/;". Blanks at either end and control characters must survive too.
    const juce::StringArray cases[] = {
        { "/plain", "/with space/x", "/100%" },
        { "/x;y", "/plain" },
        { "\"/quoted\"", "/q\"uote" },
        { "/%3B", "/50%;half" },
        { "%", "/after a folder named %" },
        { " /leading", "/trailing " },
        { juce::String ("/line\nbreak"), juce::String ("/tab\tstop") },
        { juce::String::fromUTF8 ("/\xce\xbc-Law;\xc3\xa9") },
    };

    for (const auto& saved : cases)
    {
        PluginFolderList list;
        for (const auto& folder : saved)
            list.add (folder);

        // A second list is built from the first one's text, so writing and reading are checked
        // against each other, including the order.
        EXPECT_EQ (PluginFolderList (list.toSettingText()).getFolders(), saved) << list.toSettingText();
    }
}

TEST (PluginScreening, AVst3FolderOfLoopsAndOddNamesListsEachBundleOnceAndRefusesWhatTheListCannotKeep)
{
    // Links that lead back into the folder, a link to /proc, a bundle whose name holds a line
    // break (which would split the screening file's lines) and a pipe named like a bundle.
    const auto folder = fixtures::makeTemporaryFolder ("screening-vst3-");
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("Maker/Gain.vst3/Contents/x86_64-linux/Gain.so"), "x"));
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("Two\nLines.vst3/Contents/x86_64-linux/T.so"), "x"));
    // The folder is the link's target, so following it would lead through Maker/back/Maker/back
    // without end.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Maker/back"), false));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("again"), false));
    ASSERT_TRUE (juce::File ("/proc").createSymbolicLink (folder.getChildFile ("proc"), false));
    ASSERT_TRUE (fixtures::makeHostile (folder.getChildFile ("Pipe.vst3"), fixtures::HostileKind::namedPipe));

    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the format.
    formats.addFormat (new juce::VST3PluginFormat());
    juce::FileSearchPath path;
    path.add (folder);
    // The same folder again, reached through its link, so Gain can be found by two paths and must
    // still be listed once.
    path.add (folder.getChildFile ("again"));

    juce::StringArray refused;
    const auto list = PluginScreening::screen (formats, path, &refused);

    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].key, "VST3_Gain");
    // Only the bundle with the line break is reported; the pipe is neither listed nor refused.
    ASSERT_EQ (refused.size(), 1);
    // The line break is shown as a backslash and "n", which keeps the message on one line.
    EXPECT_TRUE (refused[0].contains ("Two\\nLines.vst3: its name holds a line break")) << refused[0];

    folder.deleteRecursively();
}

TEST (PluginScreening, TheLv2PluginsAChildListedFollowTheVst3OnesOnce)
{
    const auto folder = fixtures::makeTemporaryFolder ("screening-lv2-");
    PluginScreening::List list;
    PluginScreening::addEntry (list, "VST3_Gain", "/plugins/Gain.vst3");

    EXPECT_FALSE (PluginScreening::addLv2Screening (list, folder)) << "no child's list";

    // Four identifiers go in and two reach the list: the repeated one counts once and the one with
    // a line break is dropped.
    ASSERT_TRUE (PluginScreening::writeLv2ScreeningFile (
        folder, { "urn:pelvanore:gain", "urn:pelvanore:gain", "http://example.org/amp", "urn:bad\nline" }));
    ASSERT_TRUE (PluginScreening::addLv2Screening (list, folder));

    ASSERT_EQ (list.size(), 3u);
    // The VST3 entry that was there before stays first, and the LV2 ones follow in the order
    // written.
    EXPECT_EQ (list[0].key, "VST3_Gain");
    EXPECT_EQ (list[1].identifier, "urn:pelvanore:gain");
    EXPECT_EQ (list[2].identifier, "http://example.org/amp");

    folder.deleteRecursively();
}

TEST (PluginScreening, AVst3BundleOfTheProgramsOwnBinaryUnderAnotherNameIsLeftOutWithWhy)
{
    // The scanner's child program carries the program's identity as the plug-in's module does.
    const auto folder = fixtures::makeTemporaryFolder ("screening-own-");
    // An ordinary bundle beside the copy shows that the screening leaves out the one and still
    // lists the other.
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("Gain.vst3/Contents/x86_64-linux/Gain.so"), "x"));
    const auto copy = folder.getChildFile ("Bass Tool.vst3");
    ASSERT_TRUE (copy.getChildFile ("Contents/x86_64-linux").createDirectory().wasOk());
    // Neither the bundle's name nor the binary's names the program, so only the binary's content
    // can give it away.
    ASSERT_TRUE (
        juce::File (PELVANORE_SCANNER_CHILD).copyFileTo (copy.getChildFile ("Contents/x86_64-linux/Bass Tool.so")));

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::FileSearchPath path;
    path.add (folder);

    juce::StringArray refused;
    const auto list = PluginScreening::screen (formats, path, &refused);

    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].key, "VST3_Gain");
    // A refusal is the bundle's full path, a colon and the reason, here naming the edition found
    // in the binary.
    EXPECT_EQ (refused, juce::StringArray (copy.getFullPathName() + ": "
                                           + PluginScreening::describeOwnPlugin (PELVANORE_PRODUCT_NAME)));
    // An empty text means that no binary in the bundle carries the program's identity.
    EXPECT_EQ (PluginScreening::findOwnEditionOfBinaries (folder.getChildFile ("Gain.vst3")), "");

    folder.deleteRecursively();
}
