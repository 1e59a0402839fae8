#pragma once

// The table of contents of a zip archive (its central directory), read the way juce::ZipFile reads
// it, with what juce::ZipFile does not keep: whether the archive has an end record at all, how
// many entries that record declares, and each entry's CRC-32. The installer of sample banks checks
// every file it unpacks against its entry's size and CRC-32 from here.
//
// The walk is juce::ZipFile's: the end record is searched in the last megabyte, back to front; a
// directory offset that points just past the directory's first header is taken as pointing at it;
// the records are read in order while each fits the bytes after the directory's start. So for an
// archive that juce::ZipFile reads, entry i here is its entry i; matches() says whether that holds.
//
// Threads: a pure function of the stream; any thread.

#include <juce_core/juce_core.h>

#include <vector>

class ZipDirectory
{
public:
    struct Entry
    {
        juce::String name;
        juce::int64 uncompressedSize = 0;
        juce::uint32 crc = 0;
    };

    bool hasEndRecord = false; // false: not a zip archive (or its end is missing)
    int declaredEntries = 0;   // as the end record says
    std::vector<Entry> entries;

    /** The directory of the archive the stream holds. */
    static ZipDirectory read (juce::InputStream& archive);

    /** True when this directory lists juce::ZipFile's entries, in its order, with their names and
        sizes. */
    bool matches (const juce::ZipFile& archive) const;
};
