#pragma once

// The content a first run writes into the user folders: the edition's preset patches
// (PresetPatches) into the patches folder and the default MIDI machine scripts (DefaultScripts)
// into the MIDI machines folder. Each folder's record of shipped files names the version whose
// content it holds, and a version's content is written into a folder once: settings copied from
// another machine, or lost, change nothing, and the user's changes to the presets and example
// machines (an edited file, a deleted one) survive the later starts. Asked for on its own, either
// part is written again as it ships.
//
// Each folder is written under its lock (ShippedFolder), so instances that start at the same time
// write it one after the other and its record stays whole.
//
// The presets are written before the engine exists: the modules that make their states need only
// the user folders, the settings and the log.
//
// Message thread.

#include "model/ShippedFiles.h"
#include "rack/ModuleContext.h"

#include <juce_core/juce_core.h>

#include <functional>

class UserSettings;

class FirstRunContent
{
public:
    /** Where the content's log lines go. */
    using LogFunction = std::function<void (const juce::String& text)>;

    FirstRunContent (UserSettings& settings, LogFunction log);

    /** For each folder whose record does not hold this version yet: writes its part (the presets,
        logging "Creating Preset Patches"; the machine scripts, logging "Creating MIDI Machines"),
        each file only where the record allows a first run to (an edited or deleted one is kept),
        and records the version. True when it wrote into either folder. */
    bool writeIfDue (const juce::String& version);

    /** The edition's preset patches, over files of the same names (with replaceUnchanged only
        those still as shipped); the patch list is not refreshed. Answers what was written. */
    ShippedWrite writePresetPatches (ShippedFiles::Existing existing = ShippedFiles::Existing::replace);

    /** The default MIDI machine scripts; a script the user has is replaced only with overwrite.
        Answers what was written. */
    ShippedWrite writeDefaultMidiMachines (bool overwrite);

    /** The preset patches and the default MIDI machine scripts ("Dynamics", "Helpers/Chords") the
        user changed since they were written: what writing them again over the user's files would
        lose. Writes nothing. */
    juce::StringArray findChangedPresetPatches();
    juce::StringArray findChangedMidiMachines();

private:
    using Writer = std::function<void (ShippedFiles& shipped)>;

    /** Runs write on the folder's record under the folder's lock and writes the record back;
        logs and writes nothing when the lock stays taken, and then answers false. */
    bool writeLocked (const juce::File& folder, const Writer& write);

    ModuleContext makeModuleContext() const;
    int writePresets (ShippedFiles& shipped, ShippedFiles::Existing existing, juce::StringArray* failed = nullptr);

    UserSettings& settings;
    const LogFunction log;
};
