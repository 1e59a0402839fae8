#pragma once

// Writes a file the renderer makes (its MIDI file) so that nothing but that file is touched. A
// regular file, or a name that nothing holds yet, is replaced whole: the new content goes into a
// hidden file beside it, which takes its place in one step once it is complete (WholeFile), so a
// write that fails keeps the old file. Anything else the name stands for is written through in
// place, as a shell's redirection writes it: a device (/dev/null, /dev/full, a terminal), a named
// pipe, and a symbolic link, which is followed to what it names. A write that fails, in whatever
// way, is an error: never a success.
//
// Message thread (plain file writing).

#include <juce_core/juce_core.h>

class OutputFile
{
public:
    /** Writes data as the whole content of file. */
    static juce::Result write (const juce::File& file, const void* data, size_t numBytes);

    /** True when both name the same file: the same path, or (through links) the same file on disk. */
    static bool isSameFile (const juce::File& first, const juce::File& second);

    /** True when file names a regular file itself (not through a symbolic link) or nothing. */
    static bool isReplacedWhole (const juce::File& file);

private:
    static juce::Result replaceWhole (const juce::File& file, const void* data, size_t numBytes);
    static juce::Result writeInPlace (const juce::File& file, const void* data, size_t numBytes);
};
