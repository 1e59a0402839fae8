#pragma once

// The bass edition's preset patches as documents and files (PresetPatchTable holds their
// contents). The states the table does not give are made by the modules themselves at the time
// of writing: the factory makes the synth with the preset's program chosen, or the script machine
// from the user's MIDI machine folder with the preset's knob value, and its state is stored as
// state text. A module that cannot be made keeps its name in the preset with an empty state (the
// module then starts with its defaults) and the log says why.
//
// The files are written on the first run and when the user asks for the presets again: each
// replaces a file of the same name, through a hidden file that takes its place only once it is
// complete; files of other names are not touched.
//
// Message thread.

#include "engine/PresetPatchTable.h"
#include "model/Edition.h"
#include "model/ShippedFiles.h"
#include "rack/ModuleContext.h"

#include <juce_data_structures/juce_data_structures.h>

namespace PresetPatches
{
/** What making a script machine's state does when the user's folder lacks its script: writes the
    program's example script there first (writing the presets), or leaves the state empty (looking
    at them, which writes nothing). */
enum class MissingScript
{
    writeExample,
    leaveEmpty
};

/** The state text a preset slot holds: the given text, or the text of the state the module
    writes once made as the slot asks (empty, with the reason in problem, when it cannot be made).
    A script machine's script missing from the user's folder is first written there from the
    program's example scripts, unless missing says to leave the state empty. */
juce::String makeStateText (const PresetPatchTable::Slot& slot, const ModuleContext& context, juce::String& problem,
                            MissingScript missing = MissingScript::writeExample);

/** The preset's patch document: its slots (a pair slot with equal "-32" and "-64" entries), its
    controls (ints and floats as the control table stores them), its other items, its MIDI-learn
    entries and its description. */
juce::ValueTree makeDocument (const PresetPatchTable::Preset& preset, const ModuleContext& context,
                              MissingScript missing = MissingScript::writeExample);

/** The bytes of the preset's patch file: its document as a patch the user saves is written
    (PatchLibrary::makeFileBytes()). */
juce::MemoryBlock makeFileBytes (const PresetPatchTable::Preset& preset, const ModuleContext& context,
                                 MissingScript missing = MissingScript::writeExample);

/** Writes the edition's presets into the record's folder in the table's order: the twelve
    presets in the bass edition, none in the guitar edition, each where the record allows it
    (ShippedFiles::mayWrite: with replaceUnchanged, a first run, one the user changed is kept, with
    a log line, and one the user deleted stays deleted), noting each written one in the record. A
    preset that cannot be written is logged (and named in failed when it is given) and the next
    one still written. Answers how many were written. The record's owner writes the record back. */
int writeAll (ShippedFiles& shipped, Edition edition, const ModuleContext& context,
              ShippedFiles::Existing existing = ShippedFiles::Existing::replace, juce::StringArray* failed = nullptr);

/** The presets of the edition whose files the user changed in the record's folder since they
    were written (ShippedFiles::isChangedByUser()), in the table's order: what writeAll() with
    replace would lose. Writes nothing; the log hears nothing. */
juce::StringArray findChanged (const ShippedFiles& shipped, Edition edition, const ModuleContext& context);
} // namespace PresetPatches
