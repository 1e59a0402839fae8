#pragma once

// The sample-bank archives the build writes for the download tests (make_bank_archives.py), a
// look at a banks folder as a sorted list of every file and folder under it, and a file's bytes.
//
// Message thread only (the test's thread).

#include <juce_core/juce_core.h>

#include <string>

namespace fixtures
{
/** The archive of that name ("Strings.zip", "dotdot.zip", ...). */
inline juce::File bankArchive (const juce::String& name)
{
    return juce::File (PELVANORE_BINARY_DIR "/tests/bank-archives").getChildFile (name);
}

/** Every file and folder under the folder (hidden ones too), as relative paths, sorted. */
inline juce::StringArray listTree (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));

    paths.sort (false);
    return paths;
}

/** The file's bytes (none for a file that cannot be read). */
inline std::string contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}
} // namespace fixtures
