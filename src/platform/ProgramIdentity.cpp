#include "platform/ProgramIdentity.h"

#include "platform/ElfSymbolTable.h"
#include "platform/RegularFile.h"

#include <array>
#include <cstring>

namespace
{
constexpr std::size_t roundedToWords (std::size_t bytes) noexcept
{
    return (bytes + 3) & ~(std::size_t) 3;
}

constexpr char editionText[] = PELVANORE_PRODUCT_NAME;
static_assert (sizeof (editionText) <= ProgramIdentity::maxEditionBytes);

/** A zero-terminated text padded with zeros to whole words. */
template <std::size_t size>
constexpr std::array<char, roundedToWords (size)> padded (const char (&text)[size])
{
    std::array<char, roundedToWords (size)> words {};

    for (std::size_t i = 0; i < size; ++i)
        words[i] = text[i];

    return words;
}

/** An ELF note as the linker lays it out: its header, then its owner and its descriptor, each
    padded to whole words. */
struct IdentityNote
{
    std::uint32_t ownerSize;
    std::uint32_t descriptorSize;
    std::uint32_t type;
    std::array<char, roundedToWords (sizeof (ProgramIdentity::noteOwner))> owner;
    std::array<char, roundedToWords (sizeof (editionText))> edition;
};

// In a note section of its own, which the linker keeps and puts in the binary's note segment.
// AddressSanitizer pads a global with a red zone after it, which would lie in that segment, where
// the readers of the notes walk on to it: the note is left as it is.
#if defined(__clang__)
 #define PELVANORE_IDENTITY_NOTE                                                                                       \
  [[clang::no_sanitize ("address"), gnu::used, gnu::section (".note.pelvanore.identity"), gnu::aligned (4)]]
#else
 #define PELVANORE_IDENTITY_NOTE [[gnu::used, gnu::section (".note.pelvanore.identity"), gnu::aligned (4)]]
#endif

PELVANORE_IDENTITY_NOTE const IdentityNote identityNote { sizeof (ProgramIdentity::noteOwner), sizeof (editionText),
                                                          ProgramIdentity::noteType,
                                                          padded (ProgramIdentity::noteOwner), padded (editionText) };
#undef PELVANORE_IDENTITY_NOTE
static_assert (sizeof (IdentityNote)
               == 3 * sizeof (std::uint32_t) + sizeof (identityNote.owner) + sizeof (identityNote.edition));
} // namespace

juce::String ProgramIdentity::getOwnEdition()
{
    return juce::String::fromUTF8 (identityNote.edition.data());
}

juce::String ProgramIdentity::findEdition (const void* image, std::size_t size)
{
    const unsigned char* descriptor = nullptr;
    std::size_t descriptorSize = 0;

    if (! ElfSymbolTable::findImageNote (image, size, noteOwner, noteType, descriptor, descriptorSize)
        || descriptorSize > maxEditionBytes)
        return {};

    // The name ends at its zero, inside the descriptor.
    const auto* end = static_cast<const unsigned char*> (std::memchr (descriptor, 0, descriptorSize));

    if (end == nullptr || end == descriptor)
        return {};

    return juce::String::fromUTF8 (reinterpret_cast<const char*> (descriptor), (int) (end - descriptor));
}

juce::String ProgramIdentity::readEdition (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    const juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);

    if (mapped.getData() == nullptr)
        return {};

    return findEdition (mapped.getData(), mapped.getSize());
}
