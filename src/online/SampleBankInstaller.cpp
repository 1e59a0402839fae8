#include "online/SampleBankInstaller.h"

#include "online/DownloadLeftovers.h"
#include "online/ZipDirectory.h"

#include <cstring>
#include <zlib.h>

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

bool SampleBankInstaller::inspect (juce::ZipFile& archive, juce::int64 archiveBytes, juce::String& reason)
{
    const auto count = archive.getNumEntries();

    if (count == 0)
    {
        reason = "The download holds no files.";
        return false;
    }

    if (count > maxEntries)
    {
        reason = "The download holds " + juce::String (count) + " files, more than a bank may hold ("
                 + juce::String (maxEntries) + ").";
        return false;
    }

    juce::int64 total = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto* entry = archive.getEntry (i);

        if (entry->isSymbolicLink)
        {
            reason = "The download holds a symbolic link: " + nameForMessage (entry->filename);
            return false;
        }

        reason = checkEntryName (entry->filename);

        if (reason.isNotEmpty())
            return false;

        total += juce::jmax ((juce::int64) 0, entry->uncompressedSize);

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

SampleBankInstaller::Result SampleBankInstaller::unpack (juce::ZipFile& archive,
                                                         const std::vector<juce::uint32>& checksums,
                                                         const juce::File& staging)
{
    juce::HeapBlock<char> buffer (copyBufferBytes);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        const auto relative = safeRelativePath (entry->filename);
        const auto target = staging.getChildFile (relative);

        // What safeRelativePath() lets through stays inside; checked on the text, since
        // juce::File::isAChildOf() recurses once per folder level.
        if (relative.isEmpty() || ! target.getFullPathName().startsWith (staging.getFullPathName() + "/"))
            return failure (Outcome::brokenArchive,
                            "The download holds a file outside its folder: " + nameForMessage (entry->filename));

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
                            "The download holds a file and a folder of one name: " + nameForMessage (entry->filename));

        std::unique_ptr<juce::InputStream> input (archive.createStreamForEntry (i));

        if (input == nullptr)
            return damaged (entry->filename, "cannot be read");

        // Unbuffered, so that every short write (a full disk) fails the write that met it.
        juce::FileOutputStream output (target, 0);

        if (! output.openedOk())
            return failure (Outcome::writeFailed, notWritten (target));

        auto remaining = juce::jmax ((juce::int64) 0, entry->uncompressedSize);
        auto crc = crc32 (0L, Z_NULL, 0);

        while (remaining > 0)
        {
            const auto wanted = (int) juce::jmin ((juce::int64) copyBufferBytes, remaining);
            const auto got = input->read (buffer.get(), wanted);

            if (got <= 0)
                return damaged (entry->filename, "is shorter than the archive says");

            crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) got);

            if (! output.write (buffer.get(), (size_t) got))
                return failure (Outcome::writeFailed, notWritten (target));

            remaining -= got;
        }

        // The archive's size is a claim: one byte more than it says, and the file is not that file.
        if (input->read (buffer.get(), 1) > 0)
            return damaged (entry->filename, "is larger than the archive says");

        if ((juce::uint32) crc != checksums[(size_t) i])
            return damaged (entry->filename, "does not match its checksum");

        output.flush();

        if (output.getStatus().failed())
            return failure (Outcome::writeFailed, notWritten (target));
    }

    return { Outcome::installed, {} };
}

SampleBankInstaller::Result SampleBankInstaller::swapIntoPlace (const juce::File& staging, const juce::File& target)
{
    juce::File replaced;

    if (target.exists() || target.isSymbolicLink())
    {
        replaced =
            DownloadLeftovers::uniqueName (target.getParentDirectory(), replacedPrefix, "-" + target.getFileName());

        if (! target.moveFileTo (replaced))
            return failure (Outcome::swapFailed, "Could not move " + target.getFullPathName() + " aside.");
    }

    if (! staging.moveFileTo (target))
    {
        if (replaced != juce::File())
            replaced.moveFileTo (target);

        return failure (Outcome::swapFailed, "Could not move the new bank to " + target.getFullPathName() + ".");
    }

    // The old bank is gone from the lists now; a link there is removed, never followed.
    if (replaced != juce::File())
    {
        if (replaced.isSymbolicLink())
            replaced.deleteFile();
        else
            replaced.deleteRecursively (false);
    }

    return { Outcome::installed, {} };
}

SampleBankInstaller::Result SampleBankInstaller::install (const juce::File& archiveFile, const juce::File& banksFolder,
                                                          const juce::String& bankName)
{
    const DownloadLeftovers::Install running;
    juce::ZipFile archive (archiveFile);
    ZipDirectory directory;

    if (juce::FileInputStream input (archiveFile); input.openedOk())
        directory = ZipDirectory::read (input);

    if (! directory.hasEndRecord)
        return failure (Outcome::brokenArchive, "The download is not a complete zip archive.");

    if (directory.declaredEntries == 0 && archive.getNumEntries() == 0)
        return failure (Outcome::noEntries, "The download holds no files.");

    if (! directory.matches (archive) || (int) directory.entries.size() != directory.declaredEntries)
        return failure (Outcome::brokenArchive, "The download is damaged: its list of files cannot be read.");

    juce::String reason;

    if (! inspect (archive, archiveFile.getSize(), reason))
        return failure (Outcome::brokenArchive, reason);

    std::vector<juce::uint32> checksums;

    for (const auto& entry : directory.entries)
        checksums.push_back (entry.crc);

    if (! banksFolder.createDirectory())
        return failure (Outcome::writeFailed, notWritten (banksFolder));

    const auto staging = DownloadLeftovers::uniqueName (banksFolder, stagingPrefix);

    if (! staging.createDirectory())
        return failure (Outcome::writeFailed, notWritten (staging));

    auto result = unpack (archive, checksums, staging);

    if (result.outcome == Outcome::installed)
        result = swapIntoPlace (staging, banksFolder.getChildFile (bankName));

    if (result.outcome != Outcome::installed)
        staging.deleteRecursively (false);

    return result;
}
