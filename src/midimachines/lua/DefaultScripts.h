#pragma once

// The example MIDI machine scripts the program ships: twelve machines and two include files
// ("Helpers/Chords", "Helpers/Scales") that the machines load with Include. They are written into
// the user's "MIDIMachines" folder on the first run and when the user restores the default
// machines; the catalogue then lists the machines (the "Helpers" sub-folder is not searched), and
// they load like any user script. A first run never writes over a script the user has edited. Each file is the script's text in UTF-8 followed by one zero
// byte, which the script loader reads as the text's end.
//
// Threads: message thread (file writing).

#include "model/ShippedFiles.h"

#include <juce_core/juce_core.h>

namespace DefaultScripts
{
struct Script
{
    const char* name; // the file's name without ".lua"; a "/" places it in a sub-folder
    const char* text;
};

/** The fourteen scripts, in writing order. */
const std::vector<Script>& all();

/** Writes one script as folder/name.lua (sub-folders made as needed). With overwrite an existing
    file is replaced (a file that cannot be deleted is left alone); without, it is kept. False when
    the file was not written; nothing else is reported. */
bool writeScript (const juce::File& folder, const juce::String& name, const char* text, bool overwrite);

/** Writes every script into the record's folder (made when missing) where the record allows it
    (ShippedFiles::mayWrite: a first run keeps an edited or deleted script), and notes what it
    wrote in the record; a script that cannot be written is skipped and the rest are still
    written; their names go into failed when it is given. Answers how many were written. The
    record's owner writes the record back. */
int writeAll (ShippedFiles& shipped, ShippedFiles::Existing existing, juce::StringArray* failed = nullptr);

/** The scripts ("Dynamics", "Helpers/Chords") the user changed in the record's folder since they
    were written (ShippedFiles::isChangedByUser()), in writing order: what writeAll() with replace
    would lose. Writes nothing. */
juce::StringArray findChanged (const ShippedFiles& shipped);
} // namespace DefaultScripts
