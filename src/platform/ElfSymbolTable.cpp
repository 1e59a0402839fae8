/*
 * Finds functions and notes in an ELF image held in memory and answers with pointers into it, so
 * the image must stay in place while a name or descriptor is in use. locate() goes through the
 * section table once, and its Table is then passed with the same image to findFunction() for each
 * address. Notes take another path, through the program headers: findImageNote() hands note
 * segments to findNote(), and the build id functions call these two with a fixed owner and type.
 */
#include "platform/ElfSymbolTable.h"

#include "platform/ElfImage.h"

#include <cstring>
#include <elf.h>
#include <link.h>

namespace
{
using Header = ElfW (Ehdr);
using Section = ElfW (Shdr);
using Segment = ElfW (Phdr);
using Symbol = ElfW (Sym);
using Note = ElfW (Nhdr);

/** The image's header when it is an ELF image of this process's kind. */
bool readImageHeader (const unsigned char* bytes, std::size_t size, Header& header) noexcept
{
    if (bytes == nullptr || size < sizeof (Header) || std::memcmp (bytes, ELFMAG, SELFMAG) != 0
        || bytes[EI_CLASS] != ElfImage::ownClass || bytes[EI_DATA] != ElfImage::ownByteOrder)
        return false;

    header = ElfImage::recordAt<Header> (bytes, 0);
    return true;
}

// The type is the low four bits of st_info, at the same place in 32-bit and 64-bit images, so the
// ELF64 macro serves both. Data symbols, imports and functions without an address are left out.
bool isFunction (const Symbol& symbol) noexcept
{
    const int type = ELF64_ST_TYPE (symbol.st_info);
    return (type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF && symbol.st_value != 0;
}

// Rounds up to a multiple of four, the padding of names and descriptors in a note: 5 becomes 8,
// and 8 stays 8.
constexpr std::size_t align4 (std::size_t n) noexcept
{
    return (n + 3) & ~(std::size_t) 3;
}

/** The owner of the toolchain's notes, the build id's among them. */
constexpr const char* gnuOwner = "GNU";
} // namespace

ElfSymbolTable::Table ElfSymbolTable::locate (const void* image, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (image);
    const auto total = (std::uint64_t) size;
    Header header;
    Table table;

    // The order matters: header is filled only when readImageHeader() succeeds, and the later
    // tests read it. Until both tables have passed, what is returned has found false.
    if (! readImageHeader (bytes, size, header) || header.e_shoff == 0 || header.e_shnum == 0
        || header.e_shentsize != sizeof (Section)
        || ! ElfImage::fitsIn (header.e_shoff, (std::uint64_t) header.e_shnum * sizeof (Section), total))
        return table;

    const auto sectionAt = [&] (std::uint64_t index) {
        return ElfImage::recordAt<Section> (bytes, header.e_shoff + index * sizeof (Section));
    };

    for (std::uint64_t i = 0; i < header.e_shnum; ++i)
    {
        const auto symbols = sectionAt (i);

        if (symbols.sh_type != SHT_SYMTAB)
            continue;

        // The first symbol table decides; when it is unusable, no later section is tried.
        if (symbols.sh_entsize != sizeof (Symbol) || ! ElfImage::fitsIn (symbols.sh_offset, symbols.sh_size, total)
            || symbols.sh_link == 0 || symbols.sh_link >= header.e_shnum)
            return table;

        const auto strings = sectionAt (symbols.sh_link);

        if (strings.sh_type != SHT_STRTAB || ! ElfImage::fitsIn (strings.sh_offset, strings.sh_size, total))
            return table;

        table.found = true;
        table.symbolsOffset = symbols.sh_offset;
        table.numSymbols = symbols.sh_size / sizeof (Symbol);
        table.stringsOffset = strings.sh_offset;
        table.stringsSize = strings.sh_size;
        return table;
    }

    return table;
}

// Goes through the symbols in table order and takes the first that fits, so where several names
// cover one address the earlier entry wins. The time grows with the size of the table. found is
// written only on success.
bool ElfSymbolTable::findFunction (const void* image, std::size_t size, const Table& table, std::uint64_t address,
                                   Function& found) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (image);
    const auto total = (std::uint64_t) size;

    // The offsets are checked again because the table comes from the caller and need not belong to
    // this image. Bounding numSymbols by a division first keeps the multiplication in the next
    // test from overflowing.
    if (bytes == nullptr || ! table.found || table.numSymbols > total / sizeof (Symbol)
        || ! ElfImage::fitsIn (table.symbolsOffset, table.numSymbols * sizeof (Symbol), total)
        || ! ElfImage::fitsIn (table.stringsOffset, table.stringsSize, total))
        return false;

    const auto* strings = reinterpret_cast<const char*> (bytes + table.stringsOffset);

    // Entry 0 is the undefined symbol every table begins with.
    for (std::uint64_t s = 1; s < table.numSymbols; ++s)
    {
        const auto symbol = ElfImage::recordAt<Symbol> (bytes, table.symbolsOffset + s * sizeof (Symbol));

        // A start above the address is ruled out first, so the subtraction cannot wrap. A function
        // at 0x1000 of size 0x20 holds 0x1000 to 0x101f; for 0x1020 the difference is 0x20 and it
        // is passed over. A symbol of size 0 holds no address.
        if (! isFunction (symbol) || symbol.st_value > address || address - symbol.st_value >= symbol.st_size
            || symbol.st_name == 0 || symbol.st_name >= table.stringsSize)
            continue;

        // A name must end inside the string table.
        const auto* name = strings + symbol.st_name;

        // An unusable name does not end the search, since a later symbol may cover the same
        // address.
        if (std::memchr (name, 0, (std::size_t) (table.stringsSize - symbol.st_name)) == nullptr || *name == 0)
            continue;

        found.name = name;
        found.start = symbol.st_value;
        return true;
    }

    return false;
}

// Walks the notes one after another: a fixed header, the name, then the descriptor, the last two
// padded to four bytes. descriptor and descriptorSize are written only on a match.
bool ElfSymbolTable::findNote (const void* notes, std::size_t size, const char* owner, std::uint32_t type,
                               const unsigned char*& descriptor, std::size_t& descriptorSize) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (notes);
    const auto ownerSize = std::strlen (owner) + 1; // a note's name holds its terminating zero
    std::size_t at = 0;

    // The test of size against sizeof (Note) comes first, as the subtraction after it would wrap
    // for a shorter run.
    while (bytes != nullptr && size >= sizeof (Note) && at <= size - sizeof (Note))
    {
        const auto note = ElfImage::recordAt<Note> (bytes, at);
        const auto nameStart = at + sizeof (Note);
        const auto nameSize = align4 (note.n_namesz);

        // The name is shown to fit before its size is subtracted, so neither subtraction wraps.
        // With a 12-byte header at 0, a name of 4 and a descriptor of 20, the name starts at 12,
        // the descriptor at 16 and the next note at 36.
        if (nameSize > size - nameStart || align4 (note.n_descsz) > size - nameStart - nameSize)
            return false;

        const auto descStart = nameStart + nameSize;

        // Equal lengths are required before the bytes are compared, which keeps memcmp() inside
        // the name just checked.
        if (note.n_type == type && note.n_namesz == ownerSize && std::memcmp (bytes + nameStart, owner, ownerSize) == 0
            && note.n_descsz > 0)
        {
            descriptor = bytes + descStart;
            // The stated length is given, without the padding that follows the descriptor.
            descriptorSize = note.n_descsz;
            return true;
        }

        // Moves on by at least one header, so the loop ends even when the sizes are zero.
        at = descStart + align4 (note.n_descsz);
    }

    return false;
}

// Uses the program headers alone, so it also works on an image stripped of its section table.
bool ElfSymbolTable::findImageNote (const void* image, std::size_t size, const char* owner, std::uint32_t type,
                                    const unsigned char*& descriptor, std::size_t& descriptorSize) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (image);
    const auto total = (std::uint64_t) size;
    Header header;

    if (! readImageHeader (bytes, size, header) || header.e_phentsize != sizeof (Segment)
        || ! ElfImage::fitsIn (header.e_phoff, (std::uint64_t) header.e_phnum * sizeof (Segment), total))
        return false;

    for (std::uint64_t i = 0; i < header.e_phnum; ++i)
    {
        const auto segment = ElfImage::recordAt<Segment> (bytes, header.e_phoff + i * sizeof (Segment));

        // A note segment that lies outside the image, or holds no match, is passed over and the
        // next one is tried.
        if (segment.p_type == PT_NOTE && ElfImage::fitsIn (segment.p_offset, segment.p_filesz, total)
            && findNote (bytes + segment.p_offset, (std::size_t) segment.p_filesz, owner, type, descriptor,
                         descriptorSize))
            return true;
    }

    return false;
}

// A note type has its meaning only together with its owner, so both are asked for; the owner
// counts four bytes with its zero.
bool ElfSymbolTable::findBuildId (const void* notes, std::size_t size, const unsigned char*& id,
                                  std::size_t& idSize) noexcept
{
    return findNote (notes, size, gnuOwner, NT_GNU_BUILD_ID, id, idSize);
}

bool ElfSymbolTable::findImageBuildId (const void* image, std::size_t size, const unsigned char*& id,
                                       std::size_t& idSize) noexcept
{
    return findImageNote (image, size, gnuOwner, NT_GNU_BUILD_ID, id, idSize);
}
