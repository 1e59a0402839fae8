#pragma once

// The content a first run writes into the user folders: the edition's preset patches
// (PresetPatches) into the patches folder and the default MIDI machine scripts (DefaultScripts)
// into the MIDI machines folder. Until the terms of a version are accepted every start is a first
// run, but the content is written once per version, so that a user's changes to the presets and
// example machines survive the later starts. Asked for on its own, either part is written again
// as it ships.
//
// The presets are written before the engine exists: the modules that make their states need only
// the user folders, the settings and the log.
//
// Message thread.

#include "model/ShippedFiles.h"

#include <juce_core/juce_core.h>

#include <functional>

class UserSettings;

class FirstRunContent
{
public:
    /** Where the content's log lines go. */
    using LogFunction = std::function<void (const juce::String& text)>;

    FirstRunContent (UserSettings& settings, LogFunction log);

    /** While the terms of this version are not accepted and its content is not written yet:
        writes the presets and the machine scripts, each only where its file is absent or still
        as shipped (an edited one is kept, whatever became of the settings), logging "Creating
        Preset Patches" and "Creating MIDI Machines", and marks the version's content written.
        True when it wrote. */
    bool writeIfDue (const juce::String& version);

    /** The edition's preset patches, over files of the same names (with replaceUnchanged only
        those still as shipped); the patch list is not refreshed. */
    void writePresetPatches (ShippedFiles::Existing existing = ShippedFiles::Existing::replace);

    /** The default MIDI machine scripts; a script the user has is replaced only with overwrite. */
    void writeDefaultMidiMachines (bool overwrite);

private:
    UserSettings& settings;
    const LogFunction log;
};
