// "Scan one file" from the program's side: every plug-in is made in the child, never here, and the
// add waits for it on no thread (update() returns while the child runs). A plug-in that crashes
// while it is made, or hangs, is refused with what became of its child; a copy of the program's own
// binaries under another name is refused before any child starts, and the child refuses it too,
// before it loads anything.

#include "rack/scanner/OneFileAdd.h"
#include "platform/ProgramIdentity.h"
#include "rack/PluginCacheReader.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/PluginScreening.h"
#include "rack/scanner/ScannerChild.h"
#include "rack/scanner/ScannerFixtures.h"
#include "rack/scanner/SinglePluginFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
/** The test plug-in bundle of a group and format ("bad", "VST3", "Pelvanore Test Hang"). */
juce::File testBundle (const char* group, const char* format, const char* name)
{
    return fixtures::testPluginFolder (group).getChildFile (format).getChildFile (
        juce::String (name) + (juce::String (format) == "VST3" ? ".vst3" : ".lv2"));
}

juce::String testUri (const char* code)
{
    return juce::String (fixtures::testPluginUriPrefix) + code;
}

/** Runs the add to its end as the program's timer does; how often update() answered that the add
    still runs. */
int runToEnd (OneFileAdd& add)
{
    add.start();
    int waits = 0;

    while (! add.update())
    {
        ++waits;
        juce::Thread::sleep (OneFileAdd::pollIntervalMs);
    }

    return waits;
}

/** A standalone edition that notes each start in the folder before it runs the scanner's child. */
juce::File makeRecordingChild (const juce::File& folder, const juce::File& starts)
{
    const auto script = folder.getChildFile ("child.sh");
    script.replaceWithText ("#!/bin/sh\necho \"$1 $2\" >>" + starts.getFullPathName().quoted() + "\nexec "
                                + juce::String (PELVANORE_SCANNER_CHILD).quoted() + " \"$@\"\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return script;
}

/** A copy of the test sine's VST3 bundle named NAME.vst3, its module NAME.so replaced by module. */
juce::File makeVst3Copy (const juce::File& folder, const juce::String& name, const juce::File& module)
{
    const auto bundle = folder.getChildFile (name + ".vst3");
    testBundle ("good", "VST3", "Pelvanore Test Sine").copyDirectoryTo (bundle);
    const auto modules = bundle.getChildFile ("Contents/x86_64-linux");
    modules.getChildFile ("Pelvanore Test Sine.so").deleteFile();
    module.copyFileTo (modules.getChildFile (name + ".so"));
    return bundle;
}
} // namespace

TEST (OneFileAdd, APluginThatCrashesOrHangsWhileItIsMadeIsRefusedWithWhatBecameOfItsChild)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = fixtures::makeTemporaryFolder ("pelvanore-misbehaving-");
    const auto cache = root.getChildFile (PluginCache::folderName);
    const auto temporary = root.getChildFile ("tmp");
    const fixtures::TemporaryDirectoryAt tmp (temporary);

    const auto crashVst3 = testBundle ("bad", "VST3", "Pelvanore Test Crash");
    const auto hangVst3 = testBundle ("bad", "VST3", "Pelvanore Test Hang");

    // The hanging plug-in is waited for a short time (its bundle is named whether or not its child
    // got as far as the plug-in by then); the others have the whole limit, however slowly a loaded
    // machine starts their child.
    const struct
    {
        juce::File chosen;
        int timeoutMs;
        juce::String refusal;
    } cases[] = {
        { crashVst3, SinglePluginFile::childTimeoutMs,
          crashVst3.getFullPathName() + ": it crashed while it was being made (SIGSEGV)" },
        { testBundle ("bad", "LV2", "Pelvanore Test Crash").getChildFile ("manifest.ttl"),
          SinglePluginFile::childTimeoutMs, testUri ("Tcrs") + ": it crashed while it was being made (SIGSEGV)" },
        { hangVst3, 1500, hangVst3.getFullPathName() + ": it did not answer within 1.5 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFullPathName());
        OneFileAdd add ({ c.chosen, cache, PELVANORE_SCANNER_CHILD, c.timeoutMs });
        const auto waits = runToEnd (add);

        if (c.timeoutMs < SinglePluginFile::childTimeoutMs)
            EXPECT_GT (waits, 0) << "update() answers while the child runs";

        EXPECT_TRUE (add.getResult().added.isEmpty());
        EXPECT_EQ (add.getResult().refused.joinIntoString ("\n"), c.refusal);
    }

    // Neither the add nor its child, crashed or killed, left anything in the temporary directory.
    EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    ModuleList list;
    PluginCacheReader::readFolder (cache, list);
    EXPECT_EQ (list.getNumTypes(), 0);
    root.deleteRecursively();
}

TEST (OneFileAdd, ACopyOfTheProgramsOwnBinariesUnderAnotherNameIsRefusedBeforeAnyChildStarts)
{
    // The scanner's child program carries the program's identity as the plug-in's binaries do:
    // bundles whose module or library is a copy of it stand for a renamed copy of the plug-in.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = fixtures::makeTemporaryFolder ("pelvanore-own-copy-");
    const auto cache = root.getChildFile (PluginCache::folderName);
    const auto starts = root.getChildFile ("starts.txt");
    const auto child = makeRecordingChild (root, starts);
    const juce::File own (PELVANORE_SCANNER_CHILD);
    ASSERT_EQ (ProgramIdentity::readEdition (own), PELVANORE_PRODUCT_NAME);

    const auto ownVst3 = makeVst3Copy (root, "Bass Tool", own);
    const auto ownLv2 = root.getChildFile ("Bass Tool.lv2");
    ASSERT_TRUE (testBundle ("good", "LV2", "Pelvanore Test Gain").copyDirectoryTo (ownLv2));
    ASSERT_TRUE (own.copyFileTo (ownLv2.getChildFile ("libPelvanore Test Gain.so")));
    const auto otherVst3 = makeVst3Copy (root, "Other Sine",
                                         testBundle ("good", "VST3", "Pelvanore Test Sine")
                                             .getChildFile ("Contents/x86_64-linux/Pelvanore Test Sine.so"));

    const auto ownRefusal = [] (const juce::File& bundle) {
        return bundle.getFullPathName() + ": " + PluginScreening::describeOwnPlugin (PELVANORE_PRODUCT_NAME);
    };

    const struct
    {
        const char* what;
        juce::File chosen;
        juce::String refusal; // none: added
    } cases[] = {
        { "a VST3 bundle by its folder", ownVst3, ownRefusal (ownVst3) },
        { "a VST3 bundle by its module", ownVst3.getChildFile ("Contents/x86_64-linux/Bass Tool.so"),
          ownRefusal (ownVst3) },
        { "an LV2 bundle by its manifest", ownLv2.getChildFile ("manifest.ttl"), ownRefusal (ownLv2) },
        { "a renamed copy of another plug-in", otherVst3, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        starts.deleteFile();
        OneFileAdd add ({ c.chosen, cache, child.getFullPathName(), SinglePluginFile::childTimeoutMs });
        runToEnd (add);

        if (c.refusal.isEmpty())
        {
            ASSERT_EQ (add.getResult().added.size(), 1) << add.getResult().refused.joinIntoString ("\n");
            EXPECT_EQ (add.getResult().added[0].name, "Pelvanore Test Sine");
            EXPECT_TRUE (starts.existsAsFile()) << "the child was started";
            continue;
        }

        EXPECT_TRUE (add.getResult().added.isEmpty());
        EXPECT_EQ (add.getResult().refused, juce::StringArray (c.refusal));
        EXPECT_FALSE (starts.existsAsFile()) << starts.loadFileAsString();
    }

    // The child, asked by itself, refuses the copy before it loads anything: no entry is examined.
    const auto results = root.getChildFile ("results");
    ASSERT_TRUE (results.createDirectory().wasOk());
    juce::ChildProcess describe;
    ASSERT_TRUE (describe.start (juce::StringArray { PELVANORE_SCANNER_CHILD, ScannerChild::describeVst3Argument,
                                                     ownVst3.getFullPathName(), results.getFullPathName() },
                                 0));
    ASSERT_TRUE (describe.waitForProcessToFinish (60000));
    EXPECT_EQ (results.getChildFile (SinglePluginFile::refusedFileName).loadFileAsString(),
               ownVst3.getFullPathName() + "\t" + PluginScreening::describeOwnPlugin (PELVANORE_PRODUCT_NAME));
    EXPECT_FALSE (results.getChildFile (SinglePluginFile::examiningFileName).exists());

    root.deleteRecursively();
}
