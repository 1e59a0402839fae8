#pragma once

// Writing a file that did not exist before: the file is created exclusively (never through an
// existing name or a link someone placed there), readable only by the user, and removed again
// when it could not be written completely. writeNewFileIn() finds a fresh name in a folder, such
// as the temporary folder that other users can write to as well.
//
// Threads: any.

#include <juce_core/juce_core.h>

/** Creates the file, which must not exist (not even as a dangling link), and writes the bytes;
    false, with nothing left behind, when it existed or could not be written. */
bool writeNewFile (const juce::File& file, const void* data, size_t size);

/** Writes the bytes as a new file stem + "-" + random letters + extension (".png") in the
    folder; the file written, or a default File when none could be. */
juce::File writeNewFileIn (const juce::File& folder, const juce::String& stem, const juce::String& extension,
                           const juce::MemoryBlock& data);
