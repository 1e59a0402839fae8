/*
 * Names an address in two steps: the loader's lookup yields the image's link map, then
 * readSymbolTable() gathers the symbol and string tables from its dynamic section and find() scans
 * the entries for the best match. The dynamic section gives no symbol count, so one of the hash
 * tables supplies it. Built without glibc 2.35 or later, find() clears its result and answers
 * false.
 */
#include "platform/LoadedSymbols.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <link.h>

namespace
{
constexpr std::uint32_t maxSymbols = 1u << 22; // far more than any image exports

/** What an image's dynamic section says about its symbol table. */
struct SymbolTable
{
    const ElfW (Sym) * symbols = nullptr;
    const char* names = nullptr;
    std::uintptr_t namesSize = 0;
    std::uint32_t count = 0;
};

/** The number of symbols a GNU hash table covers: past the highest symbol its buckets start at,
    to the end of that symbol's chain. */
std::uint32_t countFromGnuHash (const std::uint32_t* table) noexcept
{
    const std::uint32_t numBuckets = table[0], firstSymbol = table[1], bloomWords = table[2];
    const auto* bloom = reinterpret_cast<const ElfW (Addr)*> (table + 4);
    const auto* buckets = reinterpret_cast<const std::uint32_t*> (bloom + bloomWords);
    const std::uint32_t* chains = buckets + numBuckets;
    std::uint32_t highest = 0;

    for (std::uint32_t i = 0; i < numBuckets; ++i)
        highest = buckets[i] > highest ? buckets[i] : highest;

    // Empty buckets hold 0, so when nothing is hashed only the symbols before firstSymbol are left
    // to count.
    if (highest < firstSymbol)
        return firstSymbol;

    // The lowest bit of a chain entry marks the end of its chain. With firstSymbol 5 and highest
    // 8, chains[3] even and chains[4] odd, the walk stops at 9 and the count is 10. A chain with
    // no end stops at the limit and gives a count above maxSymbols, which readSymbolTable() turns
    // into 0.
    while (highest - firstSymbol < maxSymbols && (chains[highest - firstSymbol] & 1u) == 0)
        ++highest;

    return highest + 1;
}

SymbolTable readSymbolTable (const link_map& image) noexcept
{
    SymbolTable table;
    const std::uint32_t* hash = nullptr;
    const std::uint32_t* gnuHash = nullptr;
    const auto base = (std::uintptr_t) image.l_addr;

    for (const ElfW (Dyn)* entry = image.l_ld; entry != nullptr && entry->d_tag != DT_NULL; ++entry)
    {
        switch (entry->d_tag)
        {
            case DT_SYMTAB:
                table.symbols = reinterpret_cast<const ElfW (Sym)*> (
                    LoadedSymbols::dynamicAddress ((std::uintptr_t) entry->d_un.d_ptr, base));
                break;
            case DT_STRTAB:
                table.names = reinterpret_cast<const char*> (
                    LoadedSymbols::dynamicAddress ((std::uintptr_t) entry->d_un.d_ptr, base));
                break;
            case DT_STRSZ:
                table.namesSize = (std::uintptr_t) entry->d_un.d_val;
                break;
            case DT_HASH:
                hash = reinterpret_cast<const std::uint32_t*> (
                    LoadedSymbols::dynamicAddress ((std::uintptr_t) entry->d_un.d_ptr, base));
                break;
            case DT_GNU_HASH:
                gnuHash = reinterpret_cast<const std::uint32_t*> (
                    LoadedSymbols::dynamicAddress ((std::uintptr_t) entry->d_un.d_ptr, base));
                break;
            default:
                break;
        }
    }

    // DT_HASH states the count outright, so it is preferred to walking the GNU table's chains.
    if (hash != nullptr)
        table.count = hash[1]; // the number of chain entries: one per symbol
    else if (gnuHash != nullptr)
        table.count = countFromGnuHash (gnuHash);

    // A count of 0 keeps find() out of its loop, so a missing table is never read through.
    if (table.count > maxSymbols || table.symbols == nullptr || table.names == nullptr)
        table.count = 0;

    return table;
}

/** Whether a symbol names code or data defined in its image (not an import, a section, a file or
    a thread-local). */
bool isDefinedHere (const ElfW (Sym) & symbol) noexcept
{
    const auto type = ELF64_ST_TYPE (symbol.st_info); // the same four bits in either class
    return symbol.st_shndx != SHN_UNDEF && symbol.st_shndx != SHN_ABS && symbol.st_value != 0
           && (type == STT_FUNC || type == STT_OBJECT || type == STT_NOTYPE || type == STT_GNU_IFUNC);
}
} // namespace

bool LoadedSymbols::find (std::uintptr_t address, Found& found) noexcept
{
    found = {};
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 35)
    struct dl_find_object object = {};

    if (_dl_find_object (reinterpret_cast<void*> (address), &object) != 0 || object.dlfo_link_map == nullptr)
        return false;

    const link_map& image = *object.dlfo_link_map;
    found.imageBase = (std::uintptr_t) image.l_addr;
    // The loader lists the executable with an empty name. The path is a pointer to an existing
    // string, not a copy.
    found.imagePath = image.l_name != nullptr && image.l_name[0] != '\0' ? image.l_name : program_invocation_name;

    const auto table = readSymbolTable (image);
    const ElfW (Sym)* best = nullptr;

    for (std::uint32_t i = 0; i < table.count; ++i)
    {
        const auto& symbol = table.symbols[i];

        // The offset check keeps the name's start inside the string table.
        if (! isDefinedHere (symbol) || symbol.st_name >= table.namesSize)
            continue;

        const auto start = found.imageBase + (std::uintptr_t) symbol.st_value;
        // Testing address >= start first keeps the unsigned subtraction from wrapping. Start
        // 0x1000 with size 0x20 holds 0x101f but not 0x1020; a symbol of size 0 holds just its own
        // start.
        const bool holds = address >= start && (address - start < symbol.st_size || address == start);

        // Where extents overlap, the symbol starting nearest below the address wins; of aliases at
        // one address the first in the table stays.
        if (holds && (best == nullptr || symbol.st_value > best->st_value))
            best = &symbol;
    }

    if (best != nullptr)
    {
        found.symbol = table.names + best->st_name;
        found.symbolAddress = found.imageBase + (std::uintptr_t) best->st_value;
    }

    return true;
#else
    (void) address;
    return false;
#endif
}
