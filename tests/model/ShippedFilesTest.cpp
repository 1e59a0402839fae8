// The record of shipped files: a first run writes a shipped file where it is absent (and was
// never shipped there), already right, or still as it was shipped (an older version), and keeps a
// file the user edited or deleted or that is no regular file; the record and the version the
// folder holds survive in its hidden list.

#include "model/ShippedFiles.h"

#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

TEST (ShippedFiles, AFirstRunReplacesOnlyWhatTheUserNeverTouched)
{
    const auto folder = fixtures::makeTemporaryFolder ("shipped-files-");
    const std::string oldVersion = "-- Harmonizer 1", newVersion = "-- Harmonizer 2";

    // What an earlier version shipped, recorded as shipped.
    {
        ShippedFiles earlier (folder);

        for (const auto* name : { "unchanged.lua", "edited.lua", "Helpers/Chords.lua", "deleted.lua" })
        {
            ASSERT_TRUE (fixtures::writeFile (folder.getChildFile (name), oldVersion));
            earlier.recordShipped (folder.getChildFile (name), oldVersion.data(), oldVersion.size());
        }

        earlier.recordVersion ("1.2.0");
        ASSERT_TRUE (earlier.hasChanged());
        ASSERT_TRUE (folder.getChildFile (ShippedFiles::shippedListName).replaceWithText (earlier.toText()));
    }

    ASSERT_TRUE (folder.getChildFile ("deleted.lua").deleteFile());

    ASSERT_TRUE (folder.getChildFile ("edited.lua").replaceWithText ("-- my own harmonizer"));
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("never-recorded.lua"), "-- the user's"));
    ASSERT_TRUE (fixtures::writeFile (folder.getChildFile ("current.lua"), newVersion));
    ASSERT_TRUE (fixtures::makeHostile (folder.getChildFile ("pipe.lua"), fixtures::HostileKind::namedPipe));

    using Existing = ShippedFiles::Existing;

    struct Case
    {
        const char* name;
        bool keep, replaceUnchanged, replace;
    };

    const Case cases[] = {
        { "absent.lua", true, true, true },
        { "unchanged.lua", false, true, true },
        { "Helpers/Chords.lua", false, true, true },
        { "current.lua", false, true, true },
        { "edited.lua", false, false, true },
        { "never-recorded.lua", false, false, true },
        { "pipe.lua", false, false, true },
        { "deleted.lua", true, false, true }, // a first run leaves it deleted
    };

    const ShippedFiles shipped (folder);
    EXPECT_EQ (shipped.getVersion(), "1.2.0");
    EXPECT_FALSE (shipped.hasChanged());

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        EXPECT_EQ (shipped.mayWrite (file, newVersion.data(), newVersion.size(), Existing::keep), c.keep) << c.name;
        EXPECT_EQ (shipped.mayWrite (file, newVersion.data(), newVersion.size(), Existing::replaceUnchanged),
                   c.replaceUnchanged)
            << c.name;
        EXPECT_EQ (shipped.mayWrite (file, newVersion.data(), newVersion.size(), Existing::replace), c.replace)
            << c.name;
    }

    folder.deleteRecursively();
}
