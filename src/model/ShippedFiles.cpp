#include "model/ShippedFiles.h"

#include "model/UserFile.h"

namespace
{
// Far longer than any shipped file, and than the list of them.
constexpr juce::int64 maxShippedFileBytes = 4 * 1024 * 1024;

constexpr juce::uint64 fnvOffsetBasis = 14695981039346656037ull;
constexpr juce::uint64 fnvPrime = 1099511628211ull;
constexpr int shippedFieldCount = 3;
constexpr int maxHashDigits = 16;
constexpr int maxSizeDigits = 18;
constexpr const char* versionKey = "version"; // a line of two fields, which no file's line is
} // namespace

ShippedFiles::ShippedFiles (const juce::File& shippedFolder)
    : folder (shippedFolder)
{
    juce::String text, problem;

    if (! UserFile::readText (folder.getChildFile (shippedListName), maxShippedFileBytes, text, problem))
        return;

    juce::StringArray lines;
    lines.addLines (text);

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields.size() == 2 && fields[0] == versionKey)
        {
            version = fields[1];
            continue;
        }

        // A hash of 64 bits, and a size a number reads without overflowing; any other line is
        // no record.
        if (fields.size() != shippedFieldCount || ! fields[0].containsOnly ("0123456789abcdef")
            || fields[0].length() > maxHashDigits || ! fields[1].containsOnly ("0123456789")
            || fields[1].length() > maxSizeDigits || fields[2].isEmpty())
            continue;

        Digest digest;
        digest.hash = (juce::uint64) fields[0].getHexValue64();
        digest.size = fields[1].getLargeIntValue();
        shipped[fields[2]] = digest;
    }
}

ShippedFiles::Digest ShippedFiles::digestOf (const void* data, size_t numBytes) noexcept
{
    Digest digest;
    digest.hash = fnvOffsetBasis;
    digest.size = (juce::int64) numBytes;

    for (size_t i = 0; i < numBytes; ++i)
        digest.hash = (digest.hash ^ static_cast<const juce::uint8*> (data)[i]) * fnvPrime;

    return digest;
}

juce::String ShippedFiles::keyOf (const juce::File& file) const
{
    return file.getRelativePathFrom (folder);
}

bool ShippedFiles::mayWrite (const juce::File& file, const void* content, size_t numBytes, Existing existing) const
{
    if (existing == Existing::replace)
        return true;

    // A file shipped here once and gone now was deleted by the user: a first run leaves it so.
    if (! file.exists() && ! file.isSymbolicLink())
        return existing == Existing::keep || shipped.count (keyOf (file)) == 0;

    if (existing == Existing::keep)
        return false;

    juce::MemoryBlock held;
    juce::String problem;

    if (! UserFile::read (file, maxShippedFileBytes, held, problem))
        return false;

    const auto now = digestOf (held.getData(), held.getSize());

    if (now == digestOf (content, numBytes))
        return true;

    const auto found = shipped.find (keyOf (file));
    return found != shipped.end() && found->second == now;
}

bool ShippedFiles::isChangedByUser (const juce::File& file, const void* content, size_t numBytes) const
{
    return (file.exists() || file.isSymbolicLink()) && ! mayWrite (file, content, numBytes, Existing::replaceUnchanged);
}

void ShippedFiles::recordShipped (const juce::File& file, const void* content, size_t numBytes)
{
    auto& digest = shipped[keyOf (file)];
    const auto now = digestOf (content, numBytes);
    changed = changed || ! (digest == now);
    digest = now;
}

void ShippedFiles::recordVersion (const juce::String& newVersion)
{
    changed = changed || version != newVersion;
    version = newVersion;
}

juce::String ShippedFiles::toText() const
{
    juce::String text;

    if (version.isNotEmpty())
        text << versionKey << "\t" << version << "\n";

    for (const auto& [key, digest] : shipped)
        text << juce::String::toHexString ((juce::int64) digest.hash) << "\t" << digest.size << "\t" << key << "\n";

    return text;
}
