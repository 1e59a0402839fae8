#pragma once

// Whether a path names a regular file (following links): not a folder, device, pipe or socket.
// Readers of files named by patches and host states ask this before opening, so that a name such
// as a pipe or a device never blocks or floods them.
//
// Threads: any.

#include <juce_core/juce_core.h>

bool isRegularFile (const juce::File& file);
