// Where the Standalone's state file chooser opens: at the state file chosen last while its folder
// exists, else in the documents folder when there is one, else in the home folder; a folder that
// does not exist is never handed over (the chooser would type its name as the file's).

#include "shell/StandaloneStateFileStart.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

TEST (StandaloneStateFileStart, OpensAtTheLastFileOrInAFolderThatExists)
{
    const auto home = fixtures::makeTemporaryFolder ("state-file-start-");
    const auto documents = home.getChildFile ("Documents");
    const auto states = home.getChildFile ("States");
    ASSERT_TRUE (states.createDirectory());
    const auto lastFile = states.getChildFile ("gig.state");

    struct Case
    {
        const char* name;
        bool documentsExist;
        juce::String lastStateFile;
        juce::File start;
    };

    const Case cases[] = {
        { "a fresh home", false, {}, home },
        { "a home with its documents folder", true, {}, documents },
        { "the last file, since deleted, in its folder", true, lastFile.getFullPathName(), lastFile },
        { "the last file's folder gone", false, home.getChildFile ("Gone/gig.state").getFullPathName(), home },
        { "a folder chosen last", false, states.getFullPathName(), states },
        { "a relative path stored", true, "gig.state", documents },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.documentsExist)
            ASSERT_TRUE (documents.createDirectory());
        else
            ASSERT_TRUE (documents.deleteRecursively());

        EXPECT_EQ (StandaloneStateFileStart::choose (c.lastStateFile, documents, home), c.start);
    }

    home.deleteRecursively();
}
