#include "model/EmptiedFolders.h"

void EmptiedFolders::remove (const juce::File& root, const juce::File& takenFile)
{
    // Deleting a folder that is no link asks the system to remove an empty folder (rmdir), which
    // refuses one that holds anything, a file that arrived since a look at it too.
    for (auto sub = takenFile.getParentDirectory(); sub.isAChildOf (root); sub = sub.getParentDirectory())
        if (sub.isSymbolicLink() || ! sub.isDirectory() || ! sub.deleteFile())
            return;
}
