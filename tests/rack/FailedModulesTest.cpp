// The record of modules that failed holds for any file name: one named with a line end, a tab
// or a backslash is still known as failed at the next start, and a module named like another's
// path with an escape in it is not taken for it.

#include "rack/FailedModules.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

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
