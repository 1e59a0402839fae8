#pragma once

// The files the program ships into a user's folder (the preset patches, the example MIDI
// machines), written so that a user's edit of one is never lost. A shipped file is written only
// where its file is absent or still holds exactly what was shipped there last; what was shipped is
// kept as a digest (size and a 64-bit FNV-1a hash of the bytes) of each file, in a hidden file
// beside them (shippedListName: one line each, digest, size and the path relative to the folder,
// separated by tabs). So a start that lost its settings, and with them the note that the content
// was written, rewrites only what the user never touched.
//
// Message thread (plain file reading and writing).

#include <juce_core/juce_core.h>

#include <map>

class ShippedFiles
{
public:
    /** What a writer does with a shipped file that is already there: a first run replaces it only
        while it is unchanged; the user's own "restore" replaces it. */
    enum class Existing
    {
        keep,
        replaceUnchanged,
        replace
    };

    /** The hidden list in a folder of shipped files. */
    static constexpr const char* shippedListName = ".shipped-files.txt";

    /** The record of what was shipped into folder, read from its list. */
    explicit ShippedFiles (const juce::File& folder);

    /** True when file may be written with content: it is absent; with replaceUnchanged it holds
        content already or what was shipped there last (false for an edited file, and for anything
        that is no regular file: a folder, a pipe); with replace always. */
    bool mayWrite (const juce::File& file, const void* content, size_t numBytes, Existing existing) const;

    /** Notes that file now holds content as shipped. */
    void recordShipped (const juce::File& file, const void* content, size_t numBytes);

    /** Writes the list back when a record changed; false when it cannot be written. */
    bool save() const;

private:
    struct Digest
    {
        juce::uint64 hash = 0;
        juce::int64 size = 0;

        bool operator== (const Digest& other) const noexcept { return hash == other.hash && size == other.size; }
    };

    static Digest digestOf (const void* data, size_t numBytes) noexcept;
    juce::String keyOf (const juce::File& file) const;

    juce::File folder;
    std::map<juce::String, Digest> shipped;
    bool changed = false;
};
