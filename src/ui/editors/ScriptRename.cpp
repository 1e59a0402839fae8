/*
 * Works as a chain of early returns: the name is resolved and checked against the disk before
 * anything is written, then a copy is saved and verified, and the old file is deleted last. The
 * copy is made from the text passed in, not from the old file's contents.
 */
#include "ui/editors/ScriptRename.h"

#include "model/EmptiedFolders.h"
#include "ui/editors/ScriptFiles.h"

ScriptRename::Result ScriptRename::rename (const juce::File& scriptsFolder, const juce::File& script,
                                           const juce::String& text, const juce::String& newName)
{
    Result result;
    const auto target = ScriptFiles::fileNamed (scriptsFolder, newName);
    const auto refusal = "Could not rename " + ScriptFiles::nameOf (scriptsFolder, script) + ": ";

    if (target == juce::File())
    {
        result.problem = "\"" + newName + "\" is not a name inside the MIDI machines folder";
        return result;
    }

    // This test must come before those for a taken name, because the script's own file exists and
    // would be refused as a duplicate.
    if (target == script)
    {
        result.renamed = script; // its own name: nothing to rename
        return result;
    }

    // A taken name changes nothing.
    if (target.isDirectory())
    {
        result.problem = refusal + "the folder " + target.getRelativePathFrom (scriptsFolder) + " is in the way";
        return result;
    }

    if (target.exists())
    {
        result.problem =
            refusal + "a MIDI Machine named \"" + ScriptFiles::nameOf (scriptsFolder, target) + "\" exists already";
        return result;
    }

    juce::String error, written;

    if (! ScriptFiles::save (target, text, error) || ! ScriptFiles::read (target, written, error) || written != text)
    {
        // The checks above found nothing under this name, so what is deleted here is the failed
        // copy and not another script.
        target.deleteFile();
        EmptiedFolders::remove (scriptsFolder, target);
        result.problem = refusal + error;
        return result;
    }

    result.renamed = target;

    if (! script.deleteFile())
        result.note = "Could not delete " + script.getFullPathName();
    else
        EmptiedFolders::remove (scriptsFolder, script);

    return result;
}
