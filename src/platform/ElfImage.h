#pragma once

// What the ELF readers of the platform layer (the export list of a library file, the check of a
// library image before it is loaded) share: the class and byte order of this program's own
// images, the bounds check of a range inside a file's bytes, and the copy of a record out of them.
//
// Threads: constants and plain functions.

#include <juce_core/juce_core.h>

#include <cstring>
#include <elf.h>

namespace ElfImage
{
constexpr unsigned char ownClass = sizeof (void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char ownByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? (unsigned char) ELFDATA2LSB : (unsigned char) ELFDATA2MSB;

/** The range [offset, offset + length) lies inside total bytes (without overflowing). */
inline bool fitsIn (juce::uint64 offset, juce::uint64 length, juce::uint64 total) noexcept
{
    return offset <= total && length <= total - offset;
}

/** A copy of the record at offset (checked by the caller with fitsIn()), whatever its alignment. */
template <typename Record>
Record recordAt (const unsigned char* bytes, juce::uint64 offset) noexcept
{
    Record record;
    std::memcpy (&record, bytes + offset, sizeof (Record));
    return record;
}
} // namespace ElfImage
