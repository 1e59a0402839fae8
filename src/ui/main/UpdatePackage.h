#pragma once

// The update package on the user's disk: its file name, whether downloaded bytes are one, and how
// it is saved. The name is built from the program's own product name and the announced version,
// and only from a version of the form "1.3.0" (each part 1 to 3 digits, an optional "beta",
// after an optional blank, with up to 3 digits): the version is the update file's text, so
// anything else ("9/../x") could name another file or folder. Blanks become "-":
// "Dunmerro-1.3.0-Linux.zip".
//
// Saving writes a new hidden file in the folder and renames it over the package's name in one
// step (WholeFile): whatever lies at that name (a link, an older package) is replaced, never
// followed or written through, and a failed save leaves it as it was.
//
// Threads: any (the updates page uses it on the message thread).

#include <juce_core/juce_core.h>

namespace UpdatePackage
{
/** The server path the package is requested as: this + the file name. */
inline constexpr const char* serverFolder = "app/";

/** True for a version text the package may be named from (the form above). */
bool isValidVersion (const juce::String& version);

/** product + "-" + version + the Linux package ending, every blank replaced by "-"; empty when
    the version is not valid or the product name is empty or holds anything but letters, digits,
    blanks, "-" and "_". */
juce::String fileNameFor (const juce::String& productName, const juce::String& version);

/** True when the bytes are a zip archive that libzip reads whole (ZipArchive), with at least one
    entry. */
bool isArchive (const juce::MemoryBlock& data);

/** Saves the bytes as folder + fileName (see the file comment); a failure says why, with
    nothing changed at that name. */
juce::Result save (const juce::File& folder, const juce::String& fileName, const juce::MemoryBlock& data);
} // namespace UpdatePackage
