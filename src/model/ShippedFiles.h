#pragma once

// The record of the files the program ships into a user's folder (the preset patches, the example
// MIDI machines), so that a user's edit of one is never lost. A shipped file is written only where
// its file is absent (and was never shipped there) or still holds exactly what was shipped there
// last; what was shipped is kept as a digest (size and a 64-bit FNV-1a hash of the bytes) of each
// file, in a hidden list beside them (shippedListName: one line each, digest, size and the path
// relative to the folder, separated by tabs), with the version whose content the folder holds
// (a line "version", a tab and the version). So a start that lost its settings, or found settings
// copied from another machine, writes a version's content once, and rewrites only what the user
// never touched: an edited file is kept, and a deleted one stays deleted.
//
// The record only reads its list; its owner (ShippedFolder) reads it under the folder's lock and
// writes it back whole.
//
// Message thread (plain file reading).

#include <juce_core/juce_core.h>

#include <map>

/** What writing a folder's shipped files again did: how many were written into which folder, the
    names of those that could not be written, and whether another instance kept the folder busy
    (nothing was written then). */
struct ShippedWrite
{
    int written = 0;
    juce::StringArray failed;
    juce::File folder;
    bool busy = false;
};

class ShippedFiles
{
public:
    /** What a writer does with a shipped file that is already there: the user's own "restore
        missing" keeps it, a first run replaces it only while it is unchanged, the user's own
        "restore" replaces it. */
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

    const juce::File& getFolder() const noexcept { return folder; }

    /** True when the user changed the file since it was written: it is there (a regular file or
        anything else) and holds neither content nor what was shipped there last, so that writing
        content over it loses what the user put there. */
    bool isChangedByUser (const juce::File& file, const void* content, size_t numBytes) const;

    /** True when file may be written with content. With replace always; otherwise when it is
        absent, except with replaceUnchanged for a file shipped there before (the user deleted it);
        with replaceUnchanged also when it holds content already or what was shipped there last
        (false for an edited file, and for anything that is no regular file: a folder, a pipe). */
    bool mayWrite (const juce::File& file, const void* content, size_t numBytes, Existing existing) const;

    /** Notes that file now holds content as shipped. */
    void recordShipped (const juce::File& file, const void* content, size_t numBytes);

    /** The version whose content the folder holds; empty when none was recorded. */
    const juce::String& getVersion() const noexcept { return version; }
    void recordVersion (const juce::String& newVersion);

    /** True when a record changed since the list was read. */
    bool hasChanged() const noexcept { return changed; }

    /** The list's text, as the list file holds it. */
    juce::String toText() const;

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
    juce::String version;
    bool changed = false;
};
