/*
 * Turns the bytes of a library image into the set of names it exports. readFile() settles that the
 * file is regular, not empty and within the caller's limit, then loads it whole and hands the
 * bytes to read(). read() goes from the header to the section table, on to the first dynamic
 * symbol section and through its sh_link to the string table, checking a range before it reads
 * there. A failed check on a table ends the reading through damaged(), while a symbol with an
 * unusable name is only skipped.
 */
#include "platform/ElfExports.h"

#include "platform/ElfImage.h"
#include "platform/RegularFile.h"

#include <cstring>
#include <elf.h>
#include <link.h>

namespace
{
using Header = ElfW (Ehdr);
using Section = ElfW (Shdr);
using Symbol = ElfW (Sym);

ElfExports damaged (const char* reason)
{
    ElfExports result;
    result.outcome = ElfExports::Outcome::damaged;
    result.reason = reason;
    return result;
}

// The binding is the upper four bits of st_info and the visibility the lowest two of st_other: an
// st_info of 0x12 gives binding 1, STB_GLOBAL. An undefined symbol is one the library imports, so
// it does not count.
bool isExported (const Symbol& symbol) noexcept
{
    const int binding = symbol.st_info >> 4;
    const int visibility = symbol.st_other & 0x3;

    return symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE)
           && (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}
} // namespace

ElfExports ElfExports::read (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto total = (juce::uint64) size;

    // The size is tested before the magic bytes are compared, so a short buffer is never read past
    // its end.
    if (bytes == nullptr || size < sizeof (Header) || std::memcmp (bytes, ELFMAG, SELFMAG) != 0)
        return damaged ("it is not an ELF image");

    // Both marks are single bytes, readable in any byte order; the wider header fields mean
    // something only once they match.
    if (bytes[EI_CLASS] != ElfImage::ownClass || bytes[EI_DATA] != ElfImage::ownByteOrder)
        return damaged ("it was built for another system");

    const auto header = ElfImage::recordAt<Header> (bytes, 0);

    // Tested before the entry size, since an image without the table may state an entry size of 0
    // and would then be called damaged.
    if (header.e_shoff == 0 || header.e_shnum == 0)
    {
        ElfExports result;
        result.outcome = Outcome::noSectionTable;
        return result;
    }

    if (header.e_shentsize != sizeof (Section))
        return damaged ("its section table has entries of a wrong size");

    if (! ElfImage::fitsIn (header.e_shoff, (juce::uint64) header.e_shnum * sizeof (Section), total))
        return damaged ("its section table lies outside the file");

    const auto sectionAt = [&] (int index) {
        return ElfImage::recordAt<Section> (bytes, header.e_shoff + (juce::uint64) index * sizeof (Section));
    };

    for (int i = 0; i < header.e_shnum; ++i)
    {
        const auto symbols = sectionAt (i);

        if (symbols.sh_type != SHT_DYNSYM)
            continue;

        // The loop below steps by sizeof (Symbol), so a table that states another entry size would
        // be read out of step.
        if (symbols.sh_entsize != sizeof (Symbol) || ! ElfImage::fitsIn (symbols.sh_offset, symbols.sh_size, total))
            return damaged ("its symbol table lies outside the file");

        // Section 0 is the reserved empty entry, so a link of 0 names no table.
        if (symbols.sh_link == 0 || symbols.sh_link >= header.e_shnum)
            return damaged ("its symbol table names no string table");

        const auto strings = sectionAt ((int) symbols.sh_link);

        if (strings.sh_type != SHT_STRTAB || ! ElfImage::fitsIn (strings.sh_offset, strings.sh_size, total))
            return damaged ("its string table lies outside the file");

        const auto* text = reinterpret_cast<const char*> (bytes + strings.sh_offset);
        const auto textSize = (std::size_t) strings.sh_size;
        // The division drops an incomplete last entry: with symbols of 24 bytes, a table of 100
        // bytes gives 4. Symbols from maxSymbols on are left out without an error.
        const auto count = std::min ((std::size_t) (symbols.sh_size / sizeof (Symbol)), maxSymbols);

        ElfExports result;
        result.outcome = Outcome::read;

        // Entry 0 is the undefined symbol every table begins with.
        for (std::size_t s = 1; s < count; ++s)
        {
            const auto symbol =
                ElfImage::recordAt<Symbol> (bytes, symbols.sh_offset + (juce::uint64) s * sizeof (Symbol));

            // Offset 0 stands for no name. The upper bound also keeps the subtraction in the
            // memchr() call below from wrapping.
            if (! isExported (symbol) || symbol.st_name == 0 || symbol.st_name >= textSize)
                continue;

            const auto* name = text + symbol.st_name;
            // The search stops at the table's end: with a textSize of 20 and an st_name of 15 it
            // looks at five bytes. Without a zero among them the symbol is skipped.
            const auto* end = static_cast<const char*> (std::memchr (name, 0, textSize - symbol.st_name));

            if (end != nullptr && end != name)
                result.names.emplace (name, (std::size_t) (end - name));
        }

        return result;
    }

    // A shared library without a dynamic symbol table exports nothing.
    ElfExports result;
    result.outcome = Outcome::read;
    return result;
}

ElfExports ElfExports::readFile (const juce::File& file, juce::int64 maxFileBytes)
{
    // A device or a pipe states no size worth believing, and a pipe's open waits for a writer.
    if (! isRegularFile (file))
        return damaged ("it is not a regular file");

    const auto bytes = file.getSize();

    if (bytes <= 0 || bytes > maxFileBytes)
        return damaged (bytes <= 0 ? "it is empty" : "it is too large");

    juce::MemoryBlock image;

    // A file that grew or shrank after its size was taken is refused, so that no partial image is
    // read.
    if (! file.loadFileAsData (image) || (juce::int64) image.getSize() != bytes)
        return damaged ("it could not be read");

    return read (image.getData(), image.getSize());
}
