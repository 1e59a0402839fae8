// The writer of a folder of shipped files: it holds the folder's lock from before it reads the
// record until it has written it back, so a second writer waits for it (and gives up, writing
// nothing, when it waits too long); the record it writes back whole names the version and every
// file, and no lock file is left in the folder.

#include "engine/ShippedFolder.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST (ShippedFolder, ASecondWriterWaitsForTheFirstAndReadsWhatItWrote)
{
    const auto root = fixtures::makeTemporaryFolder ("shipped-folder-");
    const auto folder = root.getChildFile ("Patches");
    const std::string text = "<patch/>";

    {
        ShippedFolder first (folder);
        ASSERT_TRUE (first.mayWrite());
        ASSERT_TRUE (folder.isDirectory());

        // While the first holds the folder, another writer may not write.
        ShippedFolder second (folder, 50);
        EXPECT_FALSE (second.mayWrite());
        EXPECT_FALSE (second.save());

        first.getRecord().recordShipped (folder.getChildFile ("Mine.opatch"), text.data(), text.size());
        first.getRecord().recordVersion ("1.2.1");
        ASSERT_TRUE (first.save());
    }

    ShippedFolder later (folder, 50);
    ASSERT_TRUE (later.mayWrite());
    EXPECT_EQ (later.getRecord().getVersion(), "1.2.1");
    EXPECT_FALSE (later.getRecord().mayWrite (folder.getChildFile ("Mine.opatch"), text.data(), text.size(),
                                              ShippedFiles::Existing::replaceUnchanged))
        << "recorded as shipped, and gone: deleted by the user";

    juce::StringArray left;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        left.add (file.getFileName());
    EXPECT_EQ (left, juce::StringArray (ShippedFiles::shippedListName));

    root.deleteRecursively();
}
