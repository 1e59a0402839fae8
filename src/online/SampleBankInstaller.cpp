#include "online/SampleBankInstaller.h"

#include "online/DownloadLeftovers.h"
#include "online/ZipArchive.h"

#include <cstring>
#include <filesystem>
#include <set>

namespace
{
constexpr int copyBufferBytes = 16384;
constexpr size_t maxBytesPerCharacter = 4; // in UTF-8
constexpr int maxNameInMessage = 80;       // characters of an entry's name a sentence quotes
constexpr juce::int64 bytesPerMegabyte = 1024 * 1024;

bool isDriveLetterPath (const juce::String& path)
{
    return path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':';
}

bool isRefusedCharacter (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff;
}

/** Printable characters that are Unicode scalar values: what a file name may hold and what the
    file system's listings give back unchanged. */
bool hasOnlyPrintableCharacters (const juce::String& path)
{
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
        if (isRefusedCharacter (p.getAndAdvance()))
            return false;

    return true;
}

bool isValidUtf8 (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes));
}

/** An entry's name for a sentence: valid UTF-8, each refused character as "?", at most
    maxNameInMessage characters. */
juce::String nameForMessage (const juce::String& entryName)
{
    if (! isValidUtf8 (entryName))
        return "(a name that is not UTF-8)";

    juce::String shown;

    for (auto p = entryName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        shown << (isRefusedCharacter (c) ? juce::juce_wchar ('?') : c);
    }

    return shown.length() > maxNameInMessage ? shown.substring (0, maxNameInMessage) + "..." : shown;
}

juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((bytes + bytesPerMegabyte - 1) / bytesPerMegabyte) + " MB";
}

SampleBankInstaller::Result failure (SampleBankInstaller::Outcome outcome, const juce::String& reason)
{
    return { outcome, reason };
}

SampleBankInstaller::Result damaged (const juce::String& entryName, const juce::String& what)
{
    return failure (SampleBankInstaller::Outcome::brokenArchive,
                    "The download is damaged: " + nameForMessage (entryName) + " " + what + ".");
}

juce::String notWritten (const juce::File& file)
{
    return "Could not write " + file.getFullPathName() + ".";
}

/** Why an archive libzip would not open is refused, in the installer's words. */
juce::String refusalOfArchive (const ZipArchive& archive)
{
    switch (archive.getFault())
    {
        case ZipArchive::Fault::notAnArchive:
            return "The download is not a complete zip archive.";
        case ZipArchive::Fault::inconsistent:
            return "The download is damaged: its list of files does not match its contents.";
        default:
            return "The download cannot be read as a zip archive: " + archive.getError() + ".";
    }
}

/** The refusal of an entry that could not be read whole. */
SampleBankInstaller::Result damagedEntry (const juce::String& entryName, ZipArchive::Fault fault,
                                          const juce::String& error)
{
    if (fault == ZipArchive::Fault::checksum)
        return damaged (entryName, "does not match its checksum");

    return damaged (entryName, "cannot be unpacked (" + error + ")");
}

/** A file's path and each of the folders above it, as one entry of the archive names them. */
struct EntryPath
{
    juce::String path;         // without a folder entry's final "/"
    bool isFolder = false;     // a folder entry
    juce::StringArray parents; // the folders above it, outermost first
};

EntryPath pathOf (const juce::String& relative)
{
    EntryPath entry;
    entry.isFolder = relative.endsWithChar ('/');
    entry.path = entry.isFolder ? relative.dropLastCharacters (1) : relative;

    for (auto slash = entry.path.indexOfChar ('/'); slash >= 0; slash = entry.path.indexOfChar (slash + 1, '/'))
        entry.parents.add (entry.path.substring (0, slash));

    return entry;
}

/** The number of files (not folders, not links) under the folder, found without following links. */
int countFiles (const juce::File& folder)
{
    std::error_code error;
    int files = 0;

    for (std::filesystem::recursive_directory_iterator it (folder.getFullPathName().toStdString(), error), end;
         ! error && it != end; it.increment (error))
        if (it->is_regular_file (error) && ! it->is_symlink (error))
            ++files;

    return error ? -1 : files;
}
} // namespace

juce::String SampleBankInstaller::checkEntryName (const juce::String& entryName)
{
    // An archive's names are bytes: JUCE keeps invalid UTF-8 as it came, and no string operation
    // may touch such a name before it is known to be valid.
    if (std::strlen (entryName.toRawUTF8()) > (size_t) maxPathLength * maxBytesPerCharacter)
        return "The download holds a file name longer than " + juce::String (maxPathLength) + " characters.";

    if (! isValidUtf8 (entryName))
        return "The download holds a file name that is not UTF-8.";

    const auto path = entryName.replaceCharacter ('\\', '/');
    const auto shown = nameForMessage (entryName);

    if (path.isEmpty())
        return "The download holds a file without a name.";

    if (path.length() > maxPathLength)
        return "The download holds a file name longer than " + juce::String (maxPathLength) + " characters.";

    if (path.startsWithChar ('/') || isDriveLetterPath (path))
        return "The download holds a file outside its folder: " + shown;

    if (! hasOnlyPrintableCharacters (path))
        return "The download holds a file name with a control character: " + shown;

    juce::StringArray parts;
    parts.addTokens (path, "/", {});

    // ".." climbs out; a name of three dots or more is one that no folder walk of JUCE's lists, so
    // that nothing could remove what was unpacked into it (a bank being replaced or deleted).
    for (const auto& part : parts)
    {
        if (part == "..")
            return "The download holds a file outside its folder: " + shown;

        if (part.isNotEmpty() && part.containsOnly (".") && part != ".")
            return "The download holds a name made of dots only: " + shown;

        // A longer name is one no file or folder can have: unpacking it would fail as a write.
        if (part.getNumBytesAsUTF8() > (size_t) maxNameBytes)
            return "The download holds a name longer than the file system allows (" + juce::String (maxNameBytes)
                   + " bytes): " + shown;
    }

    parts.removeEmptyStrings();
    parts.removeString (".");

    if (parts.isEmpty())
        return "The download holds a file without a name.";

    if (parts.size() > maxPathDepth)
        return "The download holds a file more than " + juce::String (maxPathDepth) + " folders deep: " + shown;

    return {};
}

juce::String SampleBankInstaller::safeRelativePath (const juce::String& entryName)
{
    if (checkEntryName (entryName).isNotEmpty())
        return {};

    const auto path = entryName.replaceCharacter ('\\', '/');
    juce::StringArray parts;
    parts.addTokens (path, "/", {});
    parts.removeEmptyStrings();
    parts.removeString (".");

    return parts.joinIntoString ("/") + (path.endsWithChar ('/') ? "/" : "");
}

bool SampleBankInstaller::inspect (const ZipArchive& archive, juce::int64 archiveBytes, juce::String& reason)
{
    const auto& entries = archive.getEntries();
    const auto count = entries.size();

    if (count == 0)
    {
        reason = "The download holds no files.";
        return false;
    }

    if (count > (size_t) maxEntries)
    {
        reason = "The download holds " + juce::String ((juce::uint64) count) + " files, more than a bank may hold ("
                 + juce::String (maxEntries) + ").";
        return false;
    }

    juce::int64 total = 0;
    std::set<juce::String> files, folders;

    for (const auto& entry : entries)
    {
        if (entry.isSymbolicLink)
        {
            reason = "The download holds a symbolic link: " + nameForMessage (entry.name);
            return false;
        }

        reason = checkEntryName (entry.name);

        if (reason.isNotEmpty())
            return false;

        if (entry.isEncrypted)
        {
            reason = "The download holds an encrypted file: " + nameForMessage (entry.name);
            return false;
        }

        if (! ZipArchive::canUnpack (entry.method))
        {
            reason = "The download holds a file packed in a way the program cannot unpack ("
                     + ZipArchive::methodName (entry.method) + "): " + nameForMessage (entry.name);
            return false;
        }

        // A name may come again (the later entry replaces the earlier), but a file and a folder
        // cannot share one.
        const auto path = pathOf (safeRelativePath (entry.name));
        auto clashes = path.isFolder ? files.count (path.path) > 0 : folders.count (path.path) > 0;

        for (const auto& parent : path.parents)
            clashes = clashes || files.count (parent) > 0;

        if (clashes)
        {
            reason = "The download holds a file and a folder of one name: " + nameForMessage (entry.name);
            return false;
        }

        (path.isFolder ? folders : files).insert (path.path);

        for (const auto& parent : path.parents)
            folders.insert (parent);

        total += juce::jmax ((juce::int64) 0, entry.uncompressedSize);

        if (total > maxUnpackedBytes)
        {
            reason = "The download is larger than " + megabytes (maxUnpackedBytes) + " unpacked.";
            return false;
        }
    }

    if (total > maxExpansionRatio * juce::jmax ((juce::int64) 1, archiveBytes))
    {
        reason = "The download is larger than " + juce::String (maxExpansionRatio) + " times its own size unpacked ("
                 + megabytes (total) + " from " + megabytes (archiveBytes) + ").";
        return false;
    }

    return true;
}

SampleBankInstaller::Result SampleBankInstaller::unpack (ZipArchive& archive, const juce::File& bank, int& filesWritten)
{
    juce::HeapBlock<char> buffer (copyBufferBytes);
    const auto& entries = archive.getEntries();
    std::set<juce::String> written;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        const auto relative = safeRelativePath (entry.name);
        const auto target = bank.getChildFile (relative);

        // What safeRelativePath() lets through stays inside; checked on the text, since
        // juce::File::isAChildOf() recurses once per folder level.
        if (relative.isEmpty() || ! target.getFullPathName().startsWith (bank.getFullPathName() + "/"))
            return failure (Outcome::brokenArchive,
                            "The download holds a file outside its folder: " + nameForMessage (entry.name));

        if (relative.endsWithChar ('/'))
        {
            if (! target.createDirectory())
                return failure (Outcome::writeFailed, notWritten (target));

            continue;
        }

        if (! target.getParentDirectory().createDirectory())
            return failure (Outcome::writeFailed, notWritten (target.getParentDirectory()));

        // A name that repeats replaces the earlier entry (the output stream would append).
        if (target.exists() && ! target.deleteFile())
            return failure (Outcome::brokenArchive,
                            "The download holds a file and a folder of one name: " + nameForMessage (entry.name));

        auto fault = ZipArchive::Fault::none;
        juce::String error;
        const auto input = archive.openEntry (i, fault, error);

        if (input == nullptr)
            return damagedEntry (entry.name, fault, error);

        // Unbuffered, so that every short write (a full disk) fails the write that met it.
        juce::FileOutputStream output (target, 0);

        if (! output.openedOk())
            return failure (Outcome::writeFailed, notWritten (target));

        auto remaining = juce::jmax ((juce::int64) 0, entry.uncompressedSize);

        while (remaining > 0)
        {
            const auto wanted = (int) juce::jmin ((juce::int64) copyBufferBytes, remaining);
            const auto got = input->read (buffer.get(), wanted);

            if (got < 0)
                return damagedEntry (entry.name, input->getFault(), input->getError());

            if (got == 0)
                return damaged (entry.name, "is shorter than the archive says");

            if (! output.write (buffer.get(), (size_t) got))
                return failure (Outcome::writeFailed, notWritten (target));

            remaining -= got;
        }

        // The archive's size is a claim: one byte more than it says, and the file is not that file.
        // The read that meets the end is the one whose CRC-32 check libzip makes.
        const auto past = input->read (buffer.get(), 1);

        if (past > 0)
            return damaged (entry.name, "is larger than the archive says");

        if (past < 0)
            return damagedEntry (entry.name, input->getFault(), input->getError());

        output.flush();

        if (output.getStatus().failed())
            return failure (Outcome::writeFailed, notWritten (target));

        written.insert (relative);
    }

    filesWritten = (int) written.size();
    return { Outcome::installed, {} };
}

SampleBankInstaller::Result SampleBankInstaller::swapIntoPlace (const juce::File& staged, const juce::File& target,
                                                                const juce::File& aside)
{
    const auto replacing = target.exists() || target.isSymbolicLink();

    if (replacing && ! target.moveFileTo (aside))
        return failure (Outcome::swapFailed, "Could not move " + target.getFullPathName() + " aside.");

    if (! staged.moveFileTo (target))
    {
        if (replacing)
            aside.moveFileTo (target);

        return failure (Outcome::swapFailed, "Could not move the new bank to " + target.getFullPathName() + ".");
    }

    // The old bank is gone from the lists now; a link there is removed, never followed.
    if (replacing)
    {
        if (aside.isSymbolicLink())
            aside.deleteFile();
        else
            aside.deleteRecursively (false);
    }

    return { Outcome::installed, {} };
}

SampleBankInstaller::Result SampleBankInstaller::install (const juce::File& archiveFile, const juce::File& banksFolder,
                                                          const juce::String& bankName)
{
    const DownloadLeftovers::Install running;
    ZipArchive archive (archiveFile);

    if (! archive.isOpen())
        return failure (Outcome::brokenArchive, refusalOfArchive (archive));

    if (archive.getEntries().empty())
        return failure (Outcome::noEntries, "The download holds no files.");

    juce::String reason;

    if (! inspect (archive, archiveFile.getSize(), reason))
        return failure (Outcome::brokenArchive, reason);

    if (! banksFolder.createDirectory())
        return failure (Outcome::writeFailed, notWritten (banksFolder));

    // The staging folder is claimed under its lock until it is gone: no start of another process
    // takes it for a leftover while this install works in it.
    const DownloadLeftovers::Claim staging (banksFolder, stagingPrefix, {}, DownloadLeftovers::Claim::Kind::folder);

    if (! staging.isHeld())
        return failure (Outcome::writeFailed, notWritten (staging.getFile()));

    const auto staged = staging.getFile().getChildFile (DownloadLeftovers::stagedBankName);
    int files = 0;
    auto result = unpack (archive, staged, files);

    // Whatever took files out of the staging folder (or the folder itself), the bank is not
    // installed without them.
    if (result.outcome == Outcome::installed)
    {
        const auto found = countFiles (staged);

        if (! staging.isIntact() || found != files)
            result = failure (Outcome::writeFailed,
                              "The new bank lost files while it was unpacked: " + juce::String (juce::jmax (0, found))
                                  + " of " + juce::String (files) + " are in " + staged.getFullPathName() + ".");
    }

    if (result.outcome == Outcome::installed)
    {
        const auto aside = banksFolder.getChildFile (
            replacedPrefix + staging.getFile().getFileName().substring ((int) std::strlen (stagingPrefix)) + "-"
            + bankName);
        result = swapIntoPlace (staged, banksFolder.getChildFile (bankName), aside);
    }

    staging.getFile().deleteRecursively (false);
    return result;
}
