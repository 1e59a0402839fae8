// libFuzzer target for the reader of zip archives from outside (ZipArchive, libzip), which the
// sample-bank installer and the updates page open a download with.
//
// Checked on every input: no memory or undefined-behaviour fault; an archive that does not open
// says why and lists no entries; every entry of one that opens can be asked for its bytes, and is
// either refused with a reason or read; no read gives more than it was asked for; and an entry
// read to its end at exactly the size its directory declares, without a fault, holds bytes whose
// CRC-32 is the one its directory declares (the reader checks every entry it reads whole).
//
// Build and run with the harness: scripts/fuzz.sh --target zip-archive [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "online/ZipArchive.h"

#include <cstdint>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace
{
constexpr size_t maxEntriesRead = 64;
constexpr juce::int64 maxBytesRead = 4 * 1024 * 1024; // of one entry: a deflate bomb stops there
constexpr int chunkBytes = 4096;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ZipArchive archive (data, size);

    if (! archive.isOpen())
    {
        require (archive.getFault() != ZipArchive::Fault::none && archive.getEntries().empty());
        return 0;
    }

    require (archive.getFault() == ZipArchive::Fault::none);
    std::vector<char> buffer (chunkBytes);
    const auto& entries = archive.getEntries();

    for (size_t i = 0; i < juce::jmin (entries.size(), maxEntriesRead); ++i)
    {
        auto fault = ZipArchive::Fault::none;
        juce::String error;
        const auto stream = archive.openEntry (i, fault, error);

        if (stream == nullptr)
        {
            require (fault != ZipArchive::Fault::none);
            continue;
        }

        require (ZipArchive::canUnpack (entries[i].method) && ! entries[i].isEncrypted);

        juce::int64 total = 0;
        auto crc = crc32 (0L, Z_NULL, 0);
        int got = 0;

        while (total <= maxBytesRead && (got = stream->read (buffer.data(), chunkBytes)) > 0)
        {
            require (got <= chunkBytes);
            crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.data()), (uInt) got);
            total += got;
        }

        if (got < 0)
            require (stream->getFault() != ZipArchive::Fault::none);

        if (got == 0 && total == entries[i].uncompressedSize)
            require ((juce::uint32) crc == entries[i].crc);
    }

    return 0;
}
