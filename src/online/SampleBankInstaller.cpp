#include "online/SampleBankInstaller.h"

#include <cstring>

namespace
{
constexpr int copyBufferBytes = 16384;
constexpr int randomNameDigits = 16;
constexpr size_t maxBytesPerCharacter = 4; // in UTF-8

bool isDriveLetterPath (const juce::String& path)
{
    return path.length() >= 2 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':';
}

/** Printable characters that are Unicode scalar values: what a file name may hold and what the
    file system's listings give back unchanged. */
bool hasOnlyPrintableCharacters (const juce::String& path)
{
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < 0x20 || c == 0x7f || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
            return false;
    }

    return true;
}

bool isValidUtf8 (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes));
}

/** An entry's name for a message: as it is when it is valid UTF-8. */
juce::String nameForMessage (const juce::String& entryName)
{
    return isValidUtf8 (entryName) ? entryName : juce::String ("(a name that is not UTF-8)");
}

SampleBankInstaller::Result failure (SampleBankInstaller::Outcome outcome, const juce::String& reason)
{
    return { outcome, reason };
}
} // namespace

juce::String SampleBankInstaller::safeRelativePath (const juce::String& entryName)
{
    // An archive's names are bytes: JUCE keeps invalid UTF-8 as it came, and no string operation
    // may touch such a name before it is known to be valid.
    if (std::strlen (entryName.toRawUTF8()) > (size_t) maxPathLength * maxBytesPerCharacter
        || ! isValidUtf8 (entryName))
        return {};

    const auto path = entryName.replaceCharacter ('\\', '/');

    if (path.isEmpty() || path.length() > maxPathLength || path.startsWithChar ('/') || isDriveLetterPath (path)
        || ! hasOnlyPrintableCharacters (path))
        return {};

    juce::StringArray parts;
    parts.addTokens (path, "/", {});

    // ".." climbs out; a name of three dots or more is one that no folder walk of JUCE's lists, so
    // that nothing could remove what was unpacked into it (a bank being replaced or deleted).
    for (const auto& part : parts)
        if (part.isNotEmpty() && part.containsOnly (".") && part != ".")
            return {};

    parts.removeEmptyStrings();
    parts.removeString (".");

    if (parts.isEmpty() || parts.size() > maxPathDepth)
        return {};

    return parts.joinIntoString ("/") + (path.endsWithChar ('/') ? "/" : "");
}

bool SampleBankInstaller::inspect (juce::ZipFile& archive, juce::int64 archiveBytes, juce::String& reason)
{
    const auto count = archive.getNumEntries();

    if (count == 0)
    {
        reason = "no entries";
        return false;
    }

    if (count > maxEntries)
    {
        reason = juce::String (count) + " entries";
        return false;
    }

    juce::int64 total = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto* entry = archive.getEntry (i);

        if (entry->isSymbolicLink)
        {
            reason = "a symbolic link: " + nameForMessage (entry->filename);
            return false;
        }

        if (safeRelativePath (entry->filename).isEmpty())
        {
            reason = "an unsafe path: " + nameForMessage (entry->filename);
            return false;
        }

        total += juce::jmax ((juce::int64) 0, entry->uncompressedSize);

        if (total > maxUnpackedBytes)
        {
            reason = "more than " + juce::String (maxUnpackedBytes) + " bytes unpacked";
            return false;
        }
    }

    if (total > maxExpansionRatio * juce::jmax ((juce::int64) 1, archiveBytes))
    {
        reason = "unpacks to " + juce::String (total) + " bytes from " + juce::String (archiveBytes);
        return false;
    }

    return true;
}

juce::File SampleBankInstaller::uniqueSibling (const juce::File& folder, const juce::String& prefix)
{
    auto& random = juce::Random::getSystemRandom();

    for (;;)
    {
        juce::String name (prefix);

        for (int i = 0; i < randomNameDigits; ++i)
            name << juce::String::toHexString (random.nextInt (16));

        const auto candidate = folder.getChildFile (name);

        if (! candidate.exists())
            return candidate;
    }
}

SampleBankInstaller::Result SampleBankInstaller::unpack (juce::ZipFile& archive, const juce::File& staging)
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
            return failure (Outcome::brokenArchive, "an unsafe path: " + nameForMessage (entry->filename));

        if (relative.endsWithChar ('/'))
        {
            if (! target.createDirectory())
                return failure (Outcome::writeFailed, "could not create " + target.getFullPathName());

            continue;
        }

        if (! target.getParentDirectory().createDirectory())
            return failure (Outcome::writeFailed, "could not create " + target.getParentDirectory().getFullPathName());

        // A name that repeats replaces the earlier entry (the output stream would append).
        if (target.exists() && ! target.deleteFile())
            return failure (Outcome::brokenArchive, "a repeated path: " + nameForMessage (entry->filename));

        std::unique_ptr<juce::InputStream> input (archive.createStreamForEntry (i));

        if (input == nullptr)
            return failure (Outcome::brokenArchive, "cannot read " + nameForMessage (entry->filename));

        // Unbuffered, so that every short write (a full disk) fails the write that met it.
        juce::FileOutputStream output (target, 0);

        if (! output.openedOk())
            return failure (Outcome::writeFailed, "could not write " + target.getFullPathName());

        auto remaining = juce::jmax ((juce::int64) 0, entry->uncompressedSize);

        while (remaining > 0)
        {
            const auto wanted = (int) juce::jmin ((juce::int64) copyBufferBytes, remaining);
            const auto got = input->read (buffer.get(), wanted);

            if (got <= 0)
                return failure (Outcome::brokenArchive, nameForMessage (entry->filename) + " is cut short");

            if (! output.write (buffer.get(), (size_t) got))
                return failure (Outcome::writeFailed, "could not write " + target.getFullPathName());

            remaining -= got;
        }

        output.flush();

        if (output.getStatus().failed())
            return failure (Outcome::writeFailed, "could not write " + target.getFullPathName());
    }

    return { Outcome::installed, {} };
}

SampleBankInstaller::Result SampleBankInstaller::swapIntoPlace (const juce::File& staging, const juce::File& target)
{
    juce::File replaced;

    if (target.exists() || target.isSymbolicLink())
    {
        replaced = uniqueSibling (target.getParentDirectory(), replacedPrefix);

        if (! target.moveFileTo (replaced))
            return failure (Outcome::swapFailed, "could not move " + target.getFullPathName() + " aside");
    }

    if (! staging.moveFileTo (target))
    {
        if (replaced != juce::File())
            replaced.moveFileTo (target);

        return failure (Outcome::swapFailed, "could not move the new bank to " + target.getFullPathName());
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
    juce::ZipFile archive (archiveFile);
    juce::String reason;

    if (! inspect (archive, archiveFile.getSize(), reason))
        return failure (Outcome::brokenArchive, reason);

    if (! banksFolder.createDirectory())
        return failure (Outcome::writeFailed, "could not create " + banksFolder.getFullPathName());

    const auto staging = uniqueSibling (banksFolder, stagingPrefix);

    if (! staging.createDirectory())
        return failure (Outcome::writeFailed, "could not create " + staging.getFullPathName());

    auto result = unpack (archive, staging);

    if (result.outcome == Outcome::installed)
        result = swapIntoPlace (staging, banksFolder.getChildFile (bankName));

    if (result.outcome != Outcome::installed)
        staging.deleteRecursively (false);

    return result;
}
