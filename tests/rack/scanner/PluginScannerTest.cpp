// The plug-in scanner over the project's test plug-ins: a safe scan (each plug-in examined by the
// scanner's child program) marks the hanging and the crashing plug-ins failed and ends; the cache
// files it leaves read back as the descriptions the formats give in this process; a fast scan
// leaves the same cache; a scan that is stopped leaves the previous cache as it was; the console
// loses no line; an executable that does not answer "version" in time is refused; a child that
// cannot be started costs the cache no plug-in; two one-file adds at once each keep their result;
// two LV2 plug-ins of one name are both kept, by a scan and by one-file adds; the program's own
// plug-ins are never added from one file.

#include "rack/PluginCacheReader.h"
#include "rack/scanner/PluginExaminer.h"
#include "rack/scanner/ScannerChild.h"
#include "rack/scanner/ScannerFixtures.h"
#include "rack/scanner/SinglePluginFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace
{
struct ScanRig
{
    ScanRig()
        : root (fixtures::makeTemporaryFolder ("pelvanore-scan-")),
          cache (root.getChildFile (PluginCache::folderName))
    {
    }
    ~ScanRig() { root.deleteRecursively(); }

    juce::StringArray describe() const
    {
        ModuleList list;
        PluginCacheReader::readFolder (cache, list);

        juce::StringArray names;
        for (const auto& description : list.getTypes())
            names.add (description.pluginFormatName + " " + description.name);
        names.sort (false);
        return names;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File root;
    juce::File cache;
};

const juce::StringArray goodPlugins {
    "LV2 Pelvanore Test Gain",  "LV2 Pelvanore Test Mono",  "LV2 Pelvanore Test Sine",
    "VST3 Pelvanore Test Gain", "VST3 Pelvanore Test Mono", "VST3 Pelvanore Test Sine"
};

/** The stack the scanner's children start with while it lives (8 MiB, or less where the hard
    limit is lower), whatever this process was started with: a child inherits the limit, and the
    deep bundle below takes one down only on a stack of a known size (under "ulimit -s unlimited"
    the reader would get through it). */
class ChildStackLimit
{
public:
    ChildStackLimit()
    {
        getrlimit (RLIMIT_STACK, &saved);
        auto limited = saved;
        limited.rlim_cur = std::min<rlim_t> (8 << 20, saved.rlim_max);
        EXPECT_EQ (setrlimit (RLIMIT_STACK, &limited), 0);
    }

    ~ChildStackLimit() { setrlimit (RLIMIT_STACK, &saved); }

private:
    rlimit saved {};
};

/** A bundle whose manifest nests deeper than the Turtle reader's stack (under ChildStackLimit):
    reading it ends the process. */
juce::File makeDeepBundle (const juce::File& folder)
{
    constexpr int levels = 400000;
    const auto bundle = folder.getChildFile ("Nested.lv2");
    bundle.createDirectory();
    bundle.getChildFile ("manifest.ttl")
        .replaceWithText ("<urn:nested> <urn:p> " + juce::String::repeatedString ("[ <urn:p> ", levels)
                          + juce::String::repeatedString ("]", levels) + " .\n");
    return bundle;
}

int countLinesContaining (const juce::StringArray& lines, const juce::String& text)
{
    int count = 0;
    for (const auto& line : lines)
        if (line.contains (text))
            ++count;
    return count;
}
} // namespace

// Its children leave nothing in the temporary directory, however they ended, and nothing of theirs
// reaches the cache.
TEST (PluginScanner, ASafeScanMarksTheHangingAndCrashingPluginsFailedAndEnds)
{
    ScanRig rig;
    const auto temporary = rig.root.getChildFile ("tmp");
    const fixtures::TemporaryDirectoryAt tmp (temporary);
    PluginScanner scanner (fixtures::testScanOptions (rig.cache, { "good", "bad" }));
    ASSERT_EQ (scanner.startScan (PELVANORE_SCANNER_CHILD), "");

    const auto lines = fixtures::runScan (scanner);
    EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (rig.cache.getChildFile (ScannerChild::temporaryFolderName).exists());
    EXPECT_EQ (lines[lines.size() - 1], "Scan Complete!") << lines.joinIntoString ("\n");
    EXPECT_EQ (scanner.getOutcome(), PluginScanner::Outcome::complete);
    EXPECT_EQ (rig.describe(), goodPlugins);

    EXPECT_EQ (countLinesContaining (lines, "did not respond"), 2) << lines.joinIntoString ("\n"); // VST3, LV2
    EXPECT_EQ (countLinesContaining (lines, "crashed the scan's process"), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (countLinesContaining (lines, "Scanning: "), 10);

    for (const auto* key : { "VST3_PelvanoreTestHang", "VST3_PelvanoreTestCrash" })
    {
        const auto marker = rig.cache.getChildFile (juce::String (key) + ".txt");
        EXPECT_TRUE (marker.existsAsFile()) << key;
        EXPECT_FALSE (PluginCache::isVerified (marker)) << key;
    }

    EXPECT_FALSE (scanner.getStagingFolder().exists());
}

// The console names a plug-in by its file or URI while it is examined, and once it is verified by
// its format and name, with its file or URI: never by the cache's key.
TEST (PluginScanner, TheConsoleNamesEachPluginByItsFileOrUriAndItsName)
{
    ScanRig rig;

    for (const bool safe : { true, false })
    {
        SCOPED_TRACE (safe ? "safe scan" : "fast scan");
        PluginScanner scanner (fixtures::testScanOptions (rig.cache, { "good" }));
        ASSERT_EQ (scanner.startScan (safe ? PELVANORE_SCANNER_CHILD : ""), "");
        const auto lines = fixtures::runScan (scanner);
        const auto text = lines.joinIntoString ("\n");

        // The fast scan examines the VST3 plug-ins only.
        const std::vector<const char*> formats =
            safe ? std::vector<const char*> { "VST3", "LV2" } : std::vector<const char*> { "VST3" };

        for (const auto* format : formats)
        {
            for (const auto* name : { "Pelvanore Test Gain", "Pelvanore Test Mono", "Pelvanore Test Sine" })
            {
                const juce::String found = juce::String ("Found: ") + format + " " + name + ", ";
                int at = 0;
                while (at < lines.size() && ! lines[at].startsWith (found))
                    ++at;
                ASSERT_LT (at, lines.size()) << found << "\n" << text;

                // Its file or URI, as the "Scanning: " line before it names it.
                const auto identifier = lines[at].fromFirstOccurrenceOf (found, false, false);
                EXPECT_TRUE (fixtures::isTestPlugin (identifier)) << lines[at];
                EXPECT_GE (lines.indexOf ("Scanning: " + identifier), 0) << identifier << "\n" << text;
            }
        }

        EXPECT_EQ (countLinesContaining (lines, "Found: "), (int) formats.size() * 3) << text;
        EXPECT_EQ (countLinesContaining (lines, "Scanning: VST3_") + countLinesContaining (lines, "Scanning: LV2_"), 0)
            << text;
    }
}

TEST (PluginScanner, TheCacheReadsBackAsTheFormatsDescribeThePlugins)
{
    ScanRig rig;
    PluginScanner scanner (fixtures::testScanOptions (rig.cache, { "good" }));
    ASSERT_EQ (scanner.startScan (PELVANORE_SCANNER_CHILD), "");
    fixtures::runScan (scanner);

    ModuleList cached;
    PluginCacheReader::readFolder (rig.cache, cached);
    ASSERT_EQ (cached.getNumTypes(), goodPlugins.size());

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::FileSearchPath path;
    for (const auto& folder : fixtures::testPluginFolders ({ "good" }))
        path.add (juce::File (folder));

    for (auto* format : formats.getFormats())
    {
        for (const auto& identifier : format->searchPathsForPlugins (path, true, false))
        {
            if (! fixtures::isTestPlugin (identifier))
                continue;

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, identifier);
            ASSERT_EQ (found.size(), 1) << identifier;

            const auto& expected = *found[0];
            const auto types = cached.getTypes();
            const auto* match = std::find_if (types.begin(), types.end(),
                                              [&] (const auto& type) { return type.isDuplicateOf (expected); });
            ASSERT_NE (match, types.end()) << identifier;
            EXPECT_EQ (match->createIdentifierString(), expected.createIdentifierString());
            EXPECT_EQ (match->category, expected.category);
            EXPECT_EQ (match->isInstrument, expected.isInstrument);
            EXPECT_EQ (match->numInputChannels, expected.numInputChannels);
            EXPECT_EQ (match->numOutputChannels, expected.numOutputChannels);
            EXPECT_EQ (match->manufacturerName, expected.manufacturerName);
        }
    }
}

TEST (PluginScanner, AFastScanLeavesTheSameCacheAndLosesNoConsoleLine)
{
    // The fast scan examines the VST3 plug-ins itself and keeps the LV2 ones the safe scan before
    // it found (it reads no LV2 bundle).
    ScanRig rig;
    {
        PluginScanner safe (fixtures::testScanOptions (rig.cache, { "good" }));
        ASSERT_EQ (safe.startScan (PELVANORE_SCANNER_CHILD), "");
        fixtures::runScan (safe);
        ASSERT_EQ (rig.describe(), goodPlugins);
    }

    PluginScanner scanner (fixtures::testScanOptions (rig.cache, { "good" }));
    ASSERT_EQ (scanner.startScan ({}), "");

    // Nobody reads the console while the scan runs: its ten slots overflow into the backlog.
    fixtures::pumpMessagesUntil ([&] { return ! scanner.isScanning(); }, 60000);

    juce::StringArray lines;
    juce::String line;
    while (scanner.popConsoleLine (line))
        lines.add (line);

    EXPECT_EQ (rig.describe(), goodPlugins);
    EXPECT_EQ (countLinesContaining (lines, "Scanning: "), 3);
    EXPECT_EQ (countLinesContaining (lines, "Verifying: "), 3);
    EXPECT_EQ (countLinesContaining (lines, "Kept: LV2 "), 3) << lines.joinIntoString ("\n");
    // Its notice comes in lines short enough for the browser's scan console (about 75 characters
    // across) to show whole.
    const auto notice = lines.indexOf ("The fast scan examines the VST3 plug-ins only.");
    ASSERT_GE (notice, 0) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[notice + 1], "The LV2 plug-ins are those the last safe scan found (3 kept).");
    EXPECT_EQ (lines[notice + 2], "\"Scan (safe)\" finds the LV2 plug-ins.");
    EXPECT_EQ (lines[lines.size() - 1], "Scan Complete!");
    EXPECT_GT (lines.size(), PluginScanner::consoleSlots);
}

TEST (PluginScanner, AFastScanNeverReadsAnLv2BundleInThisProcess)
{
    // A bundle whose Turtle nests a few hundred thousand levels takes down the process whose LV2
    // library reads it: the fast scan, given its folder, ends well.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            ScanRig rig;
            const auto hostile = rig.root.getChildFile ("lv2");
            constexpr int levels = 400000;
            const auto nested =
                juce::String::repeatedString ("[ <urn:p> ", levels) + juce::String::repeatedString ("]", levels);
            hostile.getChildFile ("Nested.lv2").createDirectory();
            hostile.getChildFile ("Nested.lv2/manifest.ttl")
                .replaceWithText ("<urn:nested> <urn:p> " + nested + " .\n");
            setenv ("LV2_PATH", hostile.getFullPathName().toRawUTF8(), 1);

            auto options = fixtures::testScanOptions (rig.cache, { "good" });
            options.userFolders.add (hostile.getFullPathName());
            PluginScanner scanner (options);
            scanner.startScan ({});
            fixtures::runScan (scanner);
            const bool complete = scanner.getOutcome() == PluginScanner::Outcome::complete;
            rig.root.deleteRecursively();
            _exit (complete ? 0 : 1); // at once: the scanner and JUCE's threads go with the process
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (PluginScanner, AStoppedScanLeavesThePreviousCacheAsItWas)
{
    ScanRig rig;
    rig.cache.createDirectory();
    const auto previous = rig.cache.getChildFile ("VST3_Previous.txt");
    previous.replaceWithText ("<PLUGIN name=\"Previous\" format=\"VST3\" file=\"/p.vst3\"/>");

    {
        auto options = fixtures::testScanOptions (rig.cache, { "bad" });
        options.childTimeoutMs = 60000; // the hanging plug-in keeps the child busy
        PluginScanner scanner (options);
        ASSERT_EQ (scanner.startScan (PELVANORE_SCANNER_CHILD), "");
        fixtures::pumpMessagesFor (1500);
    } // deleting the scanner stops it: its thread leaves and kills the child

    EXPECT_TRUE (previous.existsAsFile());
    EXPECT_EQ (rig.describe(), juce::StringArray ({ "VST3 Previous" }));
    EXPECT_FALSE (PluginCache::getStagingFolder (rig.cache).exists());

    // A scan that finishes replaces the cache wholesale.
    PluginScanner complete (fixtures::testScanOptions (rig.cache, { "good" }));
    complete.startScan (PELVANORE_SCANNER_CHILD);
    fixtures::runScan (complete);
    EXPECT_FALSE (previous.existsAsFile());
    EXPECT_EQ (rig.describe(), goodPlugins);
}

TEST (PluginScanner, AnExecutableThatDoesNotAnswerAsTheStandaloneIsRefused)
{
    ScanRig rig;
    const auto silent = rig.root.getChildFile ("silent.sh");
    silent.replaceWithText ("#!/bin/sh\nsleep 30\n");
    silent.setExecutePermission (true);
    const auto other = rig.root.getChildFile ("other.sh");
    other.replaceWithText ("#!/bin/sh\necho VERSION Someone 1.0 64\n");
    other.setExecutePermission (true);

    EXPECT_FALSE (ScannerChild::isValidStandaloneExecutable (silent.getFullPathName(), 500));
    EXPECT_FALSE (ScannerChild::isValidStandaloneExecutable (other.getFullPathName()));
    EXPECT_FALSE (ScannerChild::isValidStandaloneExecutable (rig.root.getFullPathName()));
    EXPECT_FALSE (ScannerChild::isValidStandaloneExecutable ({}));
    EXPECT_TRUE (ScannerChild::isValidStandaloneExecutable (PELVANORE_SCANNER_CHILD));

    PluginScanner scanner (fixtures::testScanOptions (rig.cache, { "good" }));
    EXPECT_EQ (scanner.startScan (other.getFullPathName()), "Invalid Executable");
    EXPECT_FALSE (scanner.isScanning());
}

TEST (PluginScanner, TheChildPrintsTheVersionText)
{
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { PELVANORE_SCANNER_CHILD, "version" }));
    ASSERT_TRUE (child.waitForProcessToFinish (10000));
    EXPECT_EQ (child.readAllProcessOutput().trim(),
               juce::String ("VERSION ") + PELVANORE_PRODUCT_NAME + " " + PELVANORE_VERSION_STRING + " 64");
}

TEST (PluginScanner, AScanWhoseLv2ListingFailsKeepsTheLastLv2PluginsNamesTheBundleAndEndsIncomplete)
{
    ScanRig rig;
    PluginScanner good (fixtures::testScanOptions (rig.cache, { "good" }));
    ASSERT_EQ (good.startScan (PELVANORE_SCANNER_CHILD), "");
    fixtures::runScan (good);
    ASSERT_EQ (rig.describe(), goodPlugins);

    const ChildStackLimit stackLimit;
    const auto deep = makeDeepBundle (rig.root.getChildFile ("damaged"));
    auto options = fixtures::testScanOptions (rig.cache, { "good" });
    options.userFolders.add (deep.getParentDirectory().getFullPathName());
    PluginScanner failing (options);
    ASSERT_EQ (failing.startScan (PELVANORE_SCANNER_CHILD), "");
    const auto lines = fixtures::runScan (failing);
    const auto all = lines.joinIntoString ("\n");

    EXPECT_EQ (failing.getOutcome(), PluginScanner::Outcome::incomplete) << all;
    EXPECT_TRUE (
        all.contains ("Error: the LV2 plug-ins could not be listed: the listing ended while it read the bundle "
                      + deep.getFullPathName()))
        << all;
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("Scan incomplete")) << all;
    // The LV2 entries are the last scan's (the VST3 ones were examined again, each in a child that
    // may meet what any child meets, a display going away among them).
    juce::StringArray lv2;
    for (const auto& name : rig.describe())
        if (name.startsWith ("LV2 "))
            lv2.add (name);

    juce::StringArray kept;
    for (int i = 0; i < 3; ++i)
        kept.add (goodPlugins[i]);

    EXPECT_EQ (lv2, kept) << all;
    EXPECT_FALSE (rig.cache.getChildFile (PluginScreening::lv2ProgressFileName).exists());
}

TEST (PluginScanner, OneLv2BundleGivenByItsFolderOrAnyFileInItAddsEveryPluginItDeclares)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto bundle = fixtures::testPluginFolder ("good").getChildFile ("LV2/Pelvanore Test Gain.lv2");
    ASSERT_TRUE (bundle.isDirectory());

    const auto cache = fixtures::makeTemporaryFolder ("pelvanore-one-file-");

    for (const auto& chosen :
         { bundle, bundle.getChildFile ("manifest.ttl"), bundle.getChildFile ("libPelvanore Test Gain.so") })
    {
        juce::Array<juce::PluginDescription> found;
        EXPECT_EQ (SinglePluginFile::addToCache (chosen, cache, PELVANORE_SCANNER_CHILD,
                                                 SinglePluginFile::childTimeoutMs, &found),
                   1)
            << chosen.getFullPathName();
        ASSERT_EQ (found.size(), 1) << chosen.getFullPathName();
        EXPECT_EQ (found[0].pluginFormatName, "LV2");
        EXPECT_EQ (found[0].name, "Pelvanore Test Gain");
        EXPECT_TRUE (found[0].fileOrIdentifier.startsWith (fixtures::testPluginUriPrefix));
    }

    EXPECT_EQ (SinglePluginFile::addToCache (bundle, cache.getChildFile ("other"), {}), 0) << "no child, no LV2";

    // A damaged bundle takes down the child that reads it, not this process.
    const ChildStackLimit stackLimit;
    const auto deep = makeDeepBundle (cache.getChildFile ("damaged"));
    EXPECT_EQ (SinglePluginFile::addToCache (deep, cache, PELVANORE_SCANNER_CHILD), 0);
    ModuleList list;
    PluginCacheReader::readFolder (cache, list);
    ASSERT_EQ (list.getNumTypes(), 1) << "the damaged folder holds no description";
    EXPECT_EQ (list.getTypes()[0].name, "Pelvanore Test Gain");
    cache.deleteRecursively();
}

// "Scan one file" hands back what it added, as the cache now describes it.
TEST (PluginScanner, OneFileAddedIsDescribedAsTheCacheHoldsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto cache = fixtures::makeTemporaryFolder ("pelvanore-one-file-");
    const auto good = fixtures::testPluginFolder ("good");

    const struct
    {
        juce::File chosen;
        const char* format;
    } cases[] = {
        { good.getChildFile ("LV2/Pelvanore Test Gain.lv2"), "LV2" },
        { good.getChildFile ("VST3/Pelvanore Test Gain.vst3"), "VST3" },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::PluginDescription> added;
        EXPECT_EQ (SinglePluginFile::addToCache (c.chosen, cache, PELVANORE_SCANNER_CHILD,
                                                 SinglePluginFile::childTimeoutMs, &added),
                   1)
            << c.format;
        ASSERT_EQ (added.size(), 1) << c.format;
        EXPECT_EQ (added[0].name, "Pelvanore Test Gain");
        EXPECT_EQ (added[0].pluginFormatName, c.format);
        EXPECT_TRUE (fixtures::isTestPlugin (added[0].fileOrIdentifier)) << added[0].fileOrIdentifier;
    }

    juce::Array<juce::PluginDescription> none;
    EXPECT_EQ (SinglePluginFile::addToCache (juce::File ("/etc/hostname"), cache, PELVANORE_SCANNER_CHILD,
                                             SinglePluginFile::childTimeoutMs, &none),
               0);
    EXPECT_TRUE (none.isEmpty());
    cache.deleteRecursively();
}

TEST (PluginScanner, OneLv2BundleWhosePluginCannotBeMadeIsRefusedWithWhatItsLibrarySaid)
{
    // A copy of the gain effect's bundle under a URI its library does not hold: the manifest
    // declares a plug-in that cannot be made, so nothing is added and the refusal names the URI
    // and why. A file holding no plug-in is refused too, and so is an LV2 bundle without a
    // standalone edition to examine it.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = fixtures::makeTemporaryFolder ("pelvanore-refused-");
    const auto cache = root.getChildFile (PluginCache::folderName);
    const auto copy = root.getChildFile ("Renamed.lv2");
    ASSERT_TRUE (
        fixtures::testPluginFolder ("good").getChildFile ("LV2/Pelvanore Test Gain.lv2").copyDirectoryTo (copy));
    const juce::String uri = juce::String (fixtures::testPluginUriPrefix) + "Tgan";
    const juce::String renamed = juce::String (fixtures::testPluginUriPrefix) + "Renamed";

    for (const auto& file : copy.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace (uri, renamed)));

    const struct
    {
        juce::File chosen;
        juce::String standalone;
        juce::String refusal;  // how the one refusal starts
        juce::String contains; // and what it says
    } cases[] = {
        { copy.getChildFile ("manifest.ttl"), PELVANORE_SCANNER_CHILD, renamed + ": ", "No plugin <" + renamed + ">" },
        { juce::File ("/etc/hostname"), PELVANORE_SCANNER_CHILD, "/etc/hostname: ", "find no plug-in" },
        { copy, {}, copy.getFullPathName() + ": ", "no standalone edition" },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::PluginDescription> added;
        juce::StringArray refused;
        EXPECT_EQ (SinglePluginFile::addToCache (c.chosen, cache, c.standalone, SinglePluginFile::childTimeoutMs,
                                                 &added, &refused),
                   0)
            << c.chosen.getFullPathName();
        EXPECT_TRUE (added.isEmpty());
        ASSERT_EQ (refused.size(), 1) << refused.joinIntoString ("\n");
        EXPECT_TRUE (refused[0].startsWith (c.refusal)) << refused[0];
        EXPECT_TRUE (refused[0].contains (c.contains)) << refused[0];
    }

    ModuleList list;
    PluginCacheReader::readFolder (cache, list);
    EXPECT_EQ (list.getNumTypes(), 0);
    root.deleteRecursively();
}

TEST (PluginScanner, OneFileOfTheProgramsOwnIsRefusedWithWhyAndNeverLoaded)
{
    // The folder scans' rule of skipped names, for either edition: copies of the test plug-ins
    // under the program's own names are refused, each with why. A bundle named so is refused before
    // anything reads it (with no child to start, the add would otherwise say that instead); an LV2
    // plug-in whose URI is the program's is refused by the child before it is made; one whose name
    // is the program's is not added from what the child described.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = fixtures::makeTemporaryFolder ("pelvanore-own-");
    const auto cache = root.getChildFile (PluginCache::folderName);
    const auto good = fixtures::testPluginFolder ("good");
    const juce::String gainUri = juce::String (fixtures::testPluginUriPrefix) + "Tgan";
    const juce::String ownUri = juce::String (fixtures::testPluginUriPrefix) + "Dunmerro-gain";

    const auto copy = [&] (const char* source, const juce::String& name,
                           std::function<void (const juce::File&)> change = {}) {
        const auto copied = root.getChildFile (name);
        EXPECT_TRUE (good.getChildFile (source).copyDirectoryTo (copied)) << name;

        if (change)
            change (copied);

        return copied;
    };
    const auto replaceInTurtle = [] (const juce::String& from, const juce::String& to) {
        return [from, to] (const juce::File& bundle) {
            for (const auto& file : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
                file.replaceWithText (file.loadFileAsString().replace (from, to));
        };
    };

    const auto ownLv2 = copy ("LV2/Pelvanore Test Gain.lv2", "Dunmerro.lv2");
    const auto ownVst3 = copy ("VST3/Pelvanore Test Sine.vst3", "Corvella.vst3");
    const auto ownUriBundle = copy ("LV2/Pelvanore Test Gain.lv2", "Own Uri.lv2", replaceInTurtle (gainUri, ownUri));
    const auto ownNameBundle =
        copy ("LV2/Pelvanore Test Gain.lv2", "Own Name.lv2",
              replaceInTurtle ("doap:name \"Pelvanore Test Gain\"", "doap:name \"Corvella Gain\""));

    const struct
    {
        const char* what;
        juce::File chosen;
        juce::String standalone;
        juce::String refusal; // the one refusal, up to "why"
        const char* edition;
    } cases[] = {
        { "an LV2 bundle of the program's name",
          ownLv2.getChildFile ("manifest.ttl"),
          {},
          ownLv2.getFullPathName(),
          "Dunmerro" },
        { "a VST3 bundle of the other edition's name, by its module",
          ownVst3.getChildFile ("Contents/x86_64-linux/Pelvanore Test Sine.so"),
          {},
          ownVst3.getFullPathName(),
          "Corvella" },
        { "a VST3 bundle by its folder", ownVst3, PELVANORE_SCANNER_CHILD, ownVst3.getFullPathName(), "Corvella" },
        { "an LV2 plug-in of the program's URI", ownUriBundle, PELVANORE_SCANNER_CHILD, ownUri, "Dunmerro" },
        { "an LV2 plug-in of the program's name", ownNameBundle, PELVANORE_SCANNER_CHILD, gainUri, "Corvella" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Array<juce::PluginDescription> added;
        juce::StringArray refused;
        EXPECT_EQ (SinglePluginFile::addToCache (c.chosen, cache, c.standalone, SinglePluginFile::childTimeoutMs,
                                                 &added, &refused),
                   0);
        EXPECT_TRUE (added.isEmpty());
        ASSERT_EQ (refused.size(), 1) << refused.joinIntoString ("\n");
        EXPECT_EQ (refused[0], c.refusal + ": " + PluginScreening::describeOwnPlugin (c.edition));
    }

    ModuleList list;
    PluginCacheReader::readFolder (cache, list);
    EXPECT_EQ (list.getNumTypes(), 0);
    root.deleteRecursively();
}

TEST (PluginScanner, AChildThatCannotBeStartedCostsTheCacheNoPlugin)
{
    // The system may refuse a process or a pipe (too many of either): no plug-in failed then, and
    // the cache keeps what the last scan found.
    ScanRig rig;
    PluginScanner good (fixtures::testScanOptions (rig.cache, { "good" }));
    ASSERT_EQ (good.startScan (PELVANORE_SCANNER_CHILD), "");
    fixtures::runScan (good);
    ASSERT_EQ (rig.describe(), goodPlugins);

    // The cache's plug-ins whose names start with prefix ("LV2 ": one format's).
    const auto kept = [&rig] (const juce::String& prefix) {
        juce::StringArray names;
        for (const auto& name : rig.describe())
            if (name.startsWith (prefix))
                names.add (name);
        return names;
    };

    const struct
    {
        const char* refusedMode;
        PluginScanner::Outcome outcome;
        const char* line; // one of the lines the scan writes
        const char* lastLine;
        const char* keptPrefix; // the plug-ins the cache keeps as they were
    } cases[] = {
        // The VST3 plug-ins are examined again, each in a child that may meet what any child meets.
        { ScannerChild::screenLv2Argument, PluginScanner::Outcome::incomplete,
          "Error: the LV2 plug-ins could not be listed: the listing could not be started", "Scan incomplete", "LV2 " },
        { ScannerChild::scanArgument, PluginScanner::Outcome::failed, "... Error: could not start ", "Scan failed",
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.refusedMode);
        const auto before = kept (c.keptPrefix);
        ASSERT_FALSE (before.isEmpty());
        auto options = fixtures::testScanOptions (rig.cache, { "good" });
        options.startChild = [&c] (juce::ChildProcess& child, const juce::StringArray& arguments) {
            return arguments[1] != c.refusedMode && child.start (arguments, 0);
        };

        PluginScanner scanner (options);
        ASSERT_EQ (scanner.startScan (PELVANORE_SCANNER_CHILD), "");
        const auto lines = fixtures::runScan (scanner);
        const auto all = lines.joinIntoString ("\n");

        EXPECT_EQ (scanner.getOutcome(), c.outcome) << all;
        EXPECT_EQ (countLinesContaining (lines, c.line), 1) << all;
        EXPECT_TRUE (lines[lines.size() - 1].startsWith (c.lastLine)) << all;
        EXPECT_EQ (kept (c.keptPrefix), before) << all;
        EXPECT_FALSE (scanner.getStagingFolder().exists());
    }
}

TEST (PluginScanner, EveryChildOfASafeScanEndsByItsExitCodeNotBySignal)
{
    // The children keep the instances they made until they end: a JUCE plug-in's among them runs
    // a message thread of its own, which must not outlive its library in a child that unloads it
    // on the way out. A wrapper records how each child ended.
    ScanRig rig;
    const auto statuses = rig.root.getChildFile ("statuses");
    const auto child = rig.root.getChildFile ("child.sh");
    ASSERT_TRUE (child.replaceWithText ("#!/bin/sh\n" + juce::String (PELVANORE_SCANNER_CHILD).quoted()
                                            + " \"$@\"\nstatus=$?\necho \"$1 $status\" >>"
                                            + statuses.getFullPathName().quoted() + "\nexit $status\n",
                                        false, false, "\n"));
    ASSERT_TRUE (child.setExecutePermission (true));

    PluginScanner scanner (fixtures::testScanOptions (rig.cache, { "good" }));
    ASSERT_EQ (scanner.startScan (child.getFullPathName()), "");
    fixtures::runScan (scanner);
    ASSERT_EQ (rig.describe(), goodPlugins);

    juce::StringArray ends;
    ends.addLines (statuses.loadFileAsString().trim());
    ASSERT_TRUE (
        ends.contains (juce::String (ScannerChild::scanArgument) + " " + juce::String (ScannerChild::exitScanned)))
        << ends.joinIntoString (", ");

    for (const auto& end : ends)
    {
        const auto status = end.fromLastOccurrenceOf (" ", false, false).getIntValue();
        EXPECT_TRUE (status == ScannerChild::exitScanned || status == ScannerChild::exitNothingToScan)
            << end << " (128 + n: ended by signal n)";
    }
}

TEST (PluginScanner, TwoOneFileAddsAtOnceEachKeepWhatTheirChildFound)
{
    // Two instances each add an LV2 bundle to one cache. The first add's child, once it has
    // written its descriptions, waits until the second add has started its own child: the adds
    // overlap where one folder shared by both would lose the first one's result.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = fixtures::makeTemporaryFolder ("pelvanore-two-adds-");
    const auto cache = root.getChildFile (PluginCache::folderName);
    const auto started = root.getChildFile ("started");
    const auto described = root.getChildFile ("described");
    ASSERT_TRUE (started.createDirectory().wasOk());
    ASSERT_TRUE (described.createDirectory().wasOk());

    const auto quoted = [] (const juce::File& file) { return file.getFullPathName().quoted(); };
    const auto child = root.getChildFile ("child.sh");
    ASSERT_TRUE (child.replaceWithText (
        "#!/bin/sh\ntouch " + quoted (started) + "/$$\n" + juce::String (PELVANORE_SCANNER_CHILD).quoted()
            + " \"$@\"\nstatus=$?\ntouch " + quoted (described) + "/$$\ni=0\nwhile [ \"$(ls " + quoted (started)
            + " | wc -l)\" -lt 2 ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done\nexit $status\n",
        false, false, "\n"));
    ASSERT_TRUE (child.setExecutePermission (true));

    const auto bundle = [] (const char* name) {
        return fixtures::testPluginFolder ("good").getChildFile ("LV2").getChildFile (name);
    };
    constexpr int timeoutMs = 60000;

    std::atomic<int> firstAdded { -1 };
    std::thread first ([&] {
        firstAdded = SinglePluginFile::addToCache (bundle ("Pelvanore Test Gain.lv2"), cache, child.getFullPathName(),
                                                   timeoutMs);
    });

    const auto deadline = juce::Time::getMillisecondCounter() + timeoutMs;
    while (described.getNumberOfChildFiles (juce::File::findFiles) == 0
           && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (20);

    const auto secondAdded =
        SinglePluginFile::addToCache (bundle ("Pelvanore Test Mono.lv2"), cache, child.getFullPathName(), timeoutMs);
    first.join();

    EXPECT_EQ (firstAdded.load(), 1);
    EXPECT_EQ (secondAdded, 1);

    ModuleList list;
    PluginCacheReader::readFolder (cache, list);
    juce::StringArray names;
    for (const auto& description : list.getTypes())
        names.add (description.name);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Pelvanore Test Gain", "Pelvanore Test Mono" }));

    // Nothing of either add is left beside the cache.
    juce::StringArray left;
    for (const auto& file : root.findChildFiles (juce::File::findFilesAndDirectories, false))
        left.add (file.getFileName());
    left.sort (false);
    juce::StringArray expected { "child.sh", "described", PluginCache::folderName, "started" };
    expected.sort (false);
    EXPECT_EQ (left, expected);

    root.deleteRecursively();
}

TEST (PluginScanner, TwoLv2PluginsOfOneNameAreBothKeptAndAOneFileAddKeepsThemToo)
{
    // The gain effect and the mono effect renamed "Pelvanore Test Gain": a safe scan examines both
    // and keeps a description of each, the first under the name's own file; adding either bundle
    // again by itself replaces its own description and no other.
    ScanRig rig;
    const auto lv2 = fixtures::makeNamesakeLv2Folder (rig.root.getChildFile ("lv2"));
    auto options = fixtures::testScanOptions (rig.cache, {});
    options.userFolders = { lv2.getFullPathName() };

    PluginScanner scanner (options);
    ASSERT_EQ (scanner.startScan (PELVANORE_SCANNER_CHILD), "");
    const auto lines = fixtures::runScan (scanner).joinIntoString ("\n");
    ASSERT_EQ (scanner.getOutcome(), PluginScanner::Outcome::complete) << lines;

    const juce::String gainUri = juce::String (fixtures::testPluginUriPrefix) + "Tgan";
    const juce::String monoUri = juce::String (fixtures::testPluginUriPrefix) + "Tmno";

    // Each plug-in once in the cache; the first examined has the name's own file.
    const auto identifiers = [&rig] {
        ModuleList list;
        PluginCacheReader::readFolder (rig.cache, list);
        juce::StringArray found;
        for (const auto& description : list.getTypes())
            found.add (description.name + " " + description.fileOrIdentifier);
        found.sort (false);
        return found;
    };
    const juce::StringArray both { juce::String (fixtures::namesakeName) + " " + gainUri,
                                   juce::String (fixtures::namesakeName) + " " + monoUri };
    EXPECT_EQ (identifiers(), both) << lines;

    const auto firstFile = rig.cache.getChildFile ("LV2_PelvanoreTestGain.txt");
    const auto secondFile = rig.cache.getChildFile ("LV2_PelvanoreTestGain_2.txt");
    const auto firstDescription = PluginCacheReader::parse (firstFile.loadFileAsString());
    const auto secondDescription = PluginCacheReader::parse (secondFile.loadFileAsString());
    ASSERT_TRUE (firstDescription.has_value() && secondDescription.has_value()) << lines;
    const auto gainScanned = lines.indexOf ("Scanning: " + gainUri);
    const auto monoScanned = lines.indexOf ("Scanning: " + monoUri);
    ASSERT_TRUE (gainScanned >= 0 && monoScanned >= 0) << lines;
    const auto examinedFirst = gainScanned < monoScanned ? gainUri : monoUri;
    EXPECT_EQ (firstDescription->fileOrIdentifier, examinedFirst) << lines;

    for (const auto* bundle : { "Pelvanore Test Mono.lv2", "Pelvanore Test Gain.lv2" })
    {
        EXPECT_EQ (SinglePluginFile::addToCache (lv2.getChildFile (bundle), rig.cache, PELVANORE_SCANNER_CHILD), 1)
            << bundle;
        EXPECT_EQ (identifiers(), both) << bundle;
        EXPECT_FALSE (rig.cache.getChildFile ("LV2_PelvanoreTestGain_3.txt").exists()) << bundle;
    }
}
