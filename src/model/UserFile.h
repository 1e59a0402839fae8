#pragma once

// The one way to read a file that a user's folders, settings or patches name. Such a path may be
// anything: a link to /dev/zero (whose stated size is 0 and which never ends), a named pipe (an
// open blocks until a writer comes, for ever), a folder, a link loop, a file of many gigabytes
// (sparse, so it costs the disk nothing). Every reader of outside files asks here:
//
//  - only a regular file is read, after following links, and it is checked before it is opened,
//    so a pipe or a device is never opened at all (and the open itself never waits: a file
//    swapped for a pipe in between is refused by its open descriptor);
//  - where a folder is meant to contain the file (a sample inside its bank's folder), the file's
//    real path, links followed, must be inside that folder's real path;
//  - the bytes are counted as they arrive, never trusting the stated size, and a file longer than
//    the caller's cap is refused: memory stays within the cap whatever the file holds.
//
// A refusal comes back as a short reason ("it is a named pipe, not a regular file") that the
// caller puts into its own message, naming the file as it does for any other problem.
//
// Any thread: plain functions of their arguments.

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string_view>

namespace UserFile
{
/** Why file may not be read: it is missing, no regular file once links are followed (a folder,
    a named pipe, a device, a socket), its links form a loop, or (when within is given) its real
    path lies outside within's. Empty when it may. Never opens the file. */
juce::String findProblem (const juce::File& file, const juce::File& within = {});

/** Reads the whole file into data when findProblem allows it and it holds at most maxBytes;
    otherwise leaves data empty, says why in problem and returns false. */
bool read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data, juce::String& problem,
           const juce::File& within = {});

/** The same, as text: UTF-16 after its byte-order mark, otherwise UTF-8 (a byte-order mark
    skipped) with each malformed sequence read as U+FFFD. */
bool readText (const juce::File& file, juce::int64 maxBytes, juce::String& text, juce::String& problem,
               const juce::File& within = {});

/** A file's bytes as text, as readText() reads them. */
juce::String decodeText (const juce::MemoryBlock& data);

/** The bytes decodeText() reads as UTF-8: those after a UTF-8 byte-order mark, if any; nothing for
    UTF-16 (its byte-order mark first). */
std::optional<std::string_view> findUtf8Bytes (const juce::MemoryBlock& data);

/** A stream over the file for readers that take it piece by piece (audio, whose files may be
    large): opened only when findProblem allows it and the descriptor is still a regular file;
    null with the reason otherwise. (A pipe put in its place between the check and the open is
    the one case left that could block; readers of whole files use read, which is safe from it.) */
std::unique_ptr<juce::FileInputStream> openStream (const juce::File& file, juce::String& problem,
                                                   const juce::File& within = {});

/** The file a link finally names (the file itself when it is none, or when its target is
    missing), so that a write replaces the target and keeps the user's link. */
juce::File resolveLinks (const juce::File& file);

/** "it is longer than 1 MB": the reason read gives for a file past maxBytes. */
juce::String describeTooLong (juce::int64 maxBytes);
} // namespace UserFile
