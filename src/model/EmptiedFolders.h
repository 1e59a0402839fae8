#pragma once

// The folders a file taken from a user's folder of named files (patches, MIDI machine scripts,
// whose names may say sub-folders: "Live/Gig Tone") leaves empty go with it, so that a rename or a
// delete leaves no empty sub-folder behind.
//
// Any thread: a plain function of its arguments.

#include <juce_core/juce_core.h>

namespace EmptiedFolders
{
/** Removes the sub-folders of root that held the file taken from it, from its own upwards, while
    they are empty: a folder that holds anything (a file that arrived since a look at it too), a
    link to a folder, and root itself stay. */
void remove (const juce::File& root, const juce::File& takenFile);
} // namespace EmptiedFolders
