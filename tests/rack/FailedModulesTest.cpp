// The record of modules that failed holds for any file name: one named with a line end, a tab
// or a backslash is still known as failed at the next start, and a module named like another's
// path with an escape in it is not taken for it.

#include "rack/FailedModules.h"

#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST (FailedModules, ARecordHoldsWhateverTheModuleIsNamed)
{
    const auto folder = fixtures::makeTemporaryFolder ("failed-modules-");
    const juce::StringArray names { "Two\nLines.so",   "Tab\tbed.so",         "Back\\slash.so",
                                    "Back\\nslash.so", "Carriage\rReturn.so", "Plain.so" };

    FailedModules list (FailedModules::listFileIn (folder));

    for (const auto& name : names)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("module " + name));

    list.beginLoad (folder.getChildFile ("Two\nLines.so"));
    list.markFailed (folder.getChildFile ("Tab\tbed.so"), "its code faulted");
    list.markFailed (folder.getChildFile ("Back\\slash.so"), "it aborted\nin prepare");
    list.markFailed (folder.getChildFile ("Carriage\rReturn.so"), "its code faulted");

    // Read afresh, as the next start does.
    const FailedModules next (FailedModules::listFileIn (folder));
    EXPECT_EQ (next.reasonFor (folder.getChildFile ("Two\nLines.so")), FailedModules::endedWhileLoading);
    EXPECT_EQ (next.reasonFor (folder.getChildFile ("Tab\tbed.so")), "its code faulted");
    EXPECT_EQ (next.reasonFor (folder.getChildFile ("Back\\slash.so")), "it aborted in prepare");
    EXPECT_EQ (next.reasonFor (folder.getChildFile ("Carriage\rReturn.so")), "its code faulted");
    EXPECT_EQ (next.reasonFor (folder.getChildFile ("Back\\nslash.so")), "");
    EXPECT_EQ (next.reasonFor (folder.getChildFile ("Plain.so")), "");

    folder.deleteRecursively();
}

TEST (FailedModules, ACrashLineAppendedThroughTheCrashRecordHoldsUntilTheModuleChanges)
{
    // What the fault handler does: one write of the line made in advance, through the descriptor
    // opened in advance. The list reads it as its own record, and lets the module go once rebuilt.
    const auto folder = fixtures::makeTemporaryFolder ("failed-modules-");
    const auto module = folder.getChildFile ("Two\nLines.so");
    ASSERT_TRUE (module.replaceWithText ("module"));

    const int descriptor = FailedModules::openCrashRecord (folder);
    ASSERT_GE (descriptor, 0);
    EXPECT_EQ (FailedModules::openCrashRecord (folder), descriptor); // opened once per folder
    const auto line = FailedModules::crashLineFor (module);
    ASSERT_EQ (::write (descriptor, line.data(), line.size()), (ssize_t) line.size());

    FailedModules list (FailedModules::listFileIn (folder));
    EXPECT_EQ (list.reasonFor (module), FailedModules::crashedWhileRunning);

    // A load of another module rewrites the list; the crash still holds.
    list.beginLoad (folder.getChildFile ("Other.so"));
    list.endLoad (folder.getChildFile ("Other.so"), {});
    EXPECT_EQ (list.reasonFor (module), FailedModules::crashedWhileRunning);

    ASSERT_TRUE (module.replaceWithText ("module, rebuilt"));
    EXPECT_EQ (list.reasonFor (module), "");

    folder.deleteRecursively();
}

TEST (FailedModules, ACrashRecordThatIsNoRegularFileIsNeverOpened)
{
    // The handler's one write must never block nor reach past the folder.
    for (const auto& c : fixtures::hostileCases)
    {
        if (c.kind == fixtures::HostileKind::hugeSparseFile)
            continue; // a regular file: appended to like any other

        SCOPED_TRACE (c.label);
        const auto folder = fixtures::makeTemporaryFolder ("failed-modules-");
        ASSERT_TRUE (fixtures::makeHostile (FailedModules::crashFileIn (folder), c.kind));
        EXPECT_EQ (FailedModules::openCrashRecord (folder), -1);
        folder.deleteRecursively();
    }
}
