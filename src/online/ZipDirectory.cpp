#include "online/ZipDirectory.h"

#include <cstring>

namespace
{
constexpr juce::uint32 endRecordSignature = 0x06054b50;
constexpr juce::uint32 directoryHeaderSignature = 0x02014b50;
constexpr int endRecordBytes = 22;
constexpr int directoryHeaderBytes = 46;
constexpr juce::int64 endRecordSearchBytes = 1048576;
constexpr int searchBufferBytes = 8192;

juce::uint16 readShort (const char* bytes)
{
    return juce::ByteOrder::littleEndianShort (bytes);
}

juce::uint32 readInt (const char* bytes)
{
    return juce::ByteOrder::littleEndianInt (bytes);
}

/** The offset of the directory, with the declared count; 0 (and hasEndRecord false) without an
    end record. */
juce::int64 findDirectory (juce::InputStream& input, ZipDirectory& directory)
{
    juce::BufferedInputStream in (input, searchBufferBytes);
    in.setPosition (in.getTotalLength());
    auto pos = in.getPosition();
    const auto lowestPos = juce::jmax ((juce::int64) 0, pos - endRecordSearchBytes);
    char buffer[32] = {};

    while (pos > lowestPos)
    {
        in.setPosition (pos - endRecordBytes);
        pos = in.getPosition();
        std::memcpy (buffer + endRecordBytes, buffer, 4);

        if (in.read (buffer, endRecordBytes) != endRecordBytes)
            return 0;

        for (int i = 0; i < endRecordBytes; ++i)
        {
            if (readInt (buffer + i) != endRecordSignature)
                continue;

            in.setPosition (pos + i);
            in.read (buffer, endRecordBytes);
            directory.hasEndRecord = true;
            directory.declaredEntries = readShort (buffer + 10);
            auto offset = (juce::int64) readInt (buffer + 16);

            if (offset >= 4)
            {
                in.setPosition (offset);

                if ((juce::uint32) in.readInt() != directoryHeaderSignature)
                {
                    in.setPosition (offset - 4);

                    if ((juce::uint32) in.readInt() == directoryHeaderSignature)
                        offset -= 4;
                }
            }

            return offset;
        }
    }

    return 0;
}
} // namespace

ZipDirectory ZipDirectory::read (juce::InputStream& archive)
{
    ZipDirectory directory;
    const auto start = findDirectory (archive, directory);
    const auto total = archive.getTotalLength();

    if (start < 0 || start >= total)
        return directory;

    const auto size = (size_t) (total - start);
    archive.setPosition (start);
    juce::MemoryBlock bytes;

    if (archive.readIntoMemoryBlock (bytes, (ssize_t) size) != size)
        return directory;

    size_t pos = 0;

    for (int i = 0; i < directory.declaredEntries; ++i)
    {
        if (pos + directoryHeaderBytes > size)
            break;

        const auto* header = static_cast<const char*> (bytes.getData()) + pos;
        const auto nameLength = readShort (header + 28);

        if (pos + directoryHeaderBytes + nameLength > size)
            break;

        Entry entry;
        entry.crc = readInt (header + 16);
        entry.uncompressedSize = (juce::int64) readInt (header + 24);
        entry.name = juce::String::fromUTF8 (header + directoryHeaderBytes, nameLength);
        directory.entries.push_back (entry);

        pos += (size_t) directoryHeaderBytes + nameLength + readShort (header + 30) + readShort (header + 32);
    }

    return directory;
}

bool ZipDirectory::matches (const juce::ZipFile& archive) const
{
    if ((size_t) archive.getNumEntries() != entries.size())
        return false;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto* entry = archive.getEntry ((int) i);

        // Names compare as bytes: a name that is not UTF-8 is kept as it came by both readers.
        if (entry == nullptr || entry->uncompressedSize != entries[i].uncompressedSize
            || std::strcmp (entry->filename.toRawUTF8(), entries[i].name.toRawUTF8()) != 0)
            return false;
    }

    return true;
}
