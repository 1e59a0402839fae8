#pragma once

// A MIDI machine script renamed from the script editor page. The new name must name a file inside
// the scripts folder (ScriptFiles::fileNamed: "sub/b" makes the sub-folder "sub", as a patch's name
// does) that no other script or folder holds. The script's text is written under the new name and
// read back whole before the old file goes; the sub-folders the old file leaves empty go with it
// (EmptiedFolders), as a renamed patch's do. A refused rename changes no file and says why.
//
// Any thread; the page calls it on the message thread.

#include <juce_core/juce_core.h>

namespace ScriptRename
{
struct Result
{
    juce::File renamed;   // the script under its new name (the script itself when the name is its own)
    juce::String problem; // why nothing was renamed; empty when renamed or nothing was to do
    juce::String note;    // what went wrong after the rename (the old file left behind)
};

/** Renames the script, whose text is given, to the name the user typed. */
Result rename (const juce::File& scriptsFolder, const juce::File& script, const juce::String& text,
               const juce::String& newName);
} // namespace ScriptRename
