#pragma once

// Where the Standalone's "Save current state..." and "Load a saved state..." open their file
// chooser. JUCE's Standalone starts it at the state file chosen last (its setting
// "lastStateFile"), else at the user's documents folder; a documents folder that does not exist
// (a fresh home has none) is then taken for a file, and the chooser opens in the home folder with
// "Documents" typed as the file's name. The start chosen here is the last state file while its
// folder exists, else the documents folder when it exists, else the home folder: a folder opens
// with no name typed.
//
// Plain functions; message thread (the chooser's).

#include <juce_core/juce_core.h>

namespace StandaloneStateFileStart
{
/** The setting JUCE's Standalone keeps the state file chosen last under. */
inline constexpr const char* lastStateFileKey = "lastStateFile";

/** The file or folder the chooser starts at, for the stored last state file (a path, or empty). */
juce::File choose (const juce::String& lastStateFile, const juce::File& documentsFolder, const juce::File& homeFolder);

/** choose() for the settings' last state file and this user's folders. */
juce::File chooseFor (const juce::PropertySet& settings);
} // namespace StandaloneStateFileStart
