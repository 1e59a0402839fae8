#pragma once

// Writing a user or cache file whole: the new content goes into a hidden file beside the old one
// ("." + the file's name + a random part + ".partial", so no reader's wildcard takes it for the
// real thing), is flushed to the disk and checked for its full length, and only then is renamed
// over the old file in one step. A write that fails, or a program that ends in the middle of it,
// leaves the old file as it was (and at worst a hidden ".partial" file); no moment exists at
// which the file is gone or half written. Parent folders are made as needed.
//
// Threads: any; two writers of the same file at once each write their own hidden file, and the
// last rename wins.

#include <juce_core/juce_core.h>

#include <climits>

namespace WholeFile
{
/** The hidden files' extension. */
inline constexpr const char* partialExtension = ".partial";

/** The longest name, in UTF-8 bytes, of a file that replace() can write: its hidden file's name
    is the file's name and partialNameExtraBytes more ("." before it, then "-", at most 16 hex
    digits of a random number and partialExtension), and no name may be longer than NAME_MAX. */
inline constexpr int partialNameExtraBytes = 1 + 1 + 16 + 8;
inline constexpr int maxFileNameBytes = NAME_MAX - partialNameExtraBytes;

/** Replaces (or makes) the file with these bytes; a failure, saying which step failed and why,
    with the old file untouched. */
juce::Result replace (const juce::File& file, const void* data, size_t size);

/** replace(), answering only whether it succeeded. */
bool write (const juce::File& file, const void* data, size_t size);

/** The same with the text's UTF-8 bytes (no byte-order mark, no terminating zero). */
bool writeText (const juce::File& file, const juce::String& text);
} // namespace WholeFile
