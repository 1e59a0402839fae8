#pragma once

// Installs a downloaded sample bank: a zip archive becomes the folder "SampleBanks/" + NAME, and
// the bank that was installed under that name stays untouched unless the new one is complete.
//
// The archive is inspected before anything is written: it must be a zip archive that libzip reads
// whole (ZipArchive), hold 1 to maxEntries entries, at most maxUnpackedBytes in all and at most
// maxExpansionRatio times its own size; no entry may be a symbolic link, encrypted, packed in a way
// ZipArchive does not unpack, an absolute path ("/x", "C:x"), climb with ".." (a "\" counts as
// "/"), be longer or deeper than a bank's files are (maxPathLength, maxPathDepth), hold a file or
// folder name longer than the file system takes (maxNameBytes), or name a file where another
// entry has a folder. The entries are then unpacked into a staging folder of a
// random name beside the banks (stagingPrefix, the owner's tag of DownloadLeftovers and random hex,
// which the bank lists skip as a hidden folder), claimed under its lock for the whole install, every
// target checked to lie inside it, and every file checked to be exactly its entry's size with its
// entry's CRC-32 (libzip checks the CRC-32 as the entry is read): a damaged bank is never
// installed. Before the swap the staging folder must still be the one claimed and hold every file
// the archive holds. Only then is the staged bank renamed into place: an installed bank of that
// name is first renamed aside (replacedPrefix, the staging folder's tag and hex, and its name), and
// renamed back when the swap fails. A failure at any step removes the staging folder and says why
// in a sentence the user can read ("The download holds a file outside its folder: ../x").
//
// Threads: message thread (or any single thread): it blocks on the file system.

#include <juce_core/juce_core.h>

#include <climits>

class ZipArchive;

class SampleBankInstaller
{
public:
    static constexpr int maxEntries = 10000;
    static constexpr juce::int64 maxUnpackedBytes = (juce::int64) 2048 * 1024 * 1024;
    static constexpr juce::int64 maxExpansionRatio = 200;
    static constexpr int maxPathLength = 1024;    // of an entry's name
    static constexpr int maxPathDepth = 32;       // folder levels of an entry's name
    static constexpr int maxNameBytes = NAME_MAX; // UTF-8 bytes of each file or folder name in it
    static constexpr const char* stagingPrefix = ".incoming-";
    static constexpr const char* replacedPrefix = ".replaced-";
    static constexpr const char* downloadPrefix = ".download-"; // a download in "Temp" while it installs

    enum class Outcome
    {
        installed,
        noEntries,     // a zip archive without entries
        brokenArchive, // not a zip, refused by the inspection, or damaged
        writeFailed,   // the staging folder or a file in it could not be written (a full disk)
        swapFailed,    // the staged bank could not be renamed into place; the old one is kept
    };

    struct Result
    {
        Outcome outcome = Outcome::brokenArchive;
        juce::String reason; // a sentence for the user and the log
    };

    /** Checks the archive's entries as the class comment says; the reason when refused. */
    static bool inspect (const ZipArchive& archive, juce::int64 archiveBytes, juce::String& reason);

    /** Why an entry's name is refused (see safeRelativePath), as a sentence; empty when it is not. */
    static juce::String checkEntryName (const juce::String& entryName);

    /** The entry's name as a relative path with "/" separators, or empty when it is refused
        (absolute, "..", a name of three dots or more, empty, a control character or one that is
        no Unicode scalar value, longer than maxPathLength, deeper than maxPathDepth, or a part
        longer than maxNameBytes). Folder entries keep their final "/". */
    static juce::String safeRelativePath (const juce::String& entryName);

    /** Unpacks the archive into banksFolder/bankName as the class comment says. bankName must
        already be a valid bank name. */
    static Result install (const juce::File& archiveFile, const juce::File& banksFolder, const juce::String& bankName);

private:
    static Result unpack (ZipArchive& archive, const juce::File& bank, int& filesWritten);
    static Result swapIntoPlace (const juce::File& staged, const juce::File& target, const juce::File& aside);
};
