#pragma once

// The functions of an ELF image by address, from its full symbol table (".symtab"): the names a
// crash report gives the frames of the program's own binary, which exports only its entry points
// (its dynamic symbol table names nothing else). Also the image's notes: its build id, by which a
// file is known to be the one that was loaded, and any other note by its owner and type.
//
// The image is outside data as any file is: every offset, size and count is checked against the
// image before it is followed, and a name must end inside its string table. A stripped image has
// no such table; the answer says so.
//
// Pure functions over bytes the caller holds; no allocation, no lock, so they run in a signal
// handler too. Any thread.

#include <cstddef>
#include <cstdint>

namespace ElfSymbolTable
{
/** Where an image's symbol table and its names lie, as offsets into the image. */
struct Table
{
    bool found = false;
    std::uint64_t symbolsOffset = 0;
    std::uint64_t numSymbols = 0;
    std::uint64_t stringsOffset = 0;
    std::uint64_t stringsSize = 0;
};

/** The symbol table of a whole file image of size bytes; not found for anything that is not an
    ELF image of this process's kind, has no section table or no symbol table, or whose tables
    lie outside the image. */
Table locate (const void* image, std::size_t size) noexcept;

/** A function the table names. */
struct Function
{
    const char* name = nullptr; // inside the image, zero-terminated
    std::uint64_t start = 0;    // its address as the image states it (before the load offset)
};

/** The function whose code holds the address (as the image states addresses, by each function's
    start and size); false when there is none. */
bool findFunction (const void* image, std::size_t size, const Table& table, std::uint64_t address,
                   Function& found) noexcept;

/** The descriptor of the first note of the owner (a zero-terminated name) and type in a run of ELF
    notes (a note segment's bytes); false when the notes hold none with a descriptor or run outside
    the bytes. */
bool findNote (const void* notes, std::size_t size, const char* owner, std::uint32_t type,
               const unsigned char*& descriptor, std::size_t& descriptorSize) noexcept;

/** The same from the note segments of a whole file image. */
bool findImageNote (const void* image, std::size_t size, const char* owner, std::uint32_t type,
                    const unsigned char*& descriptor, std::size_t& descriptorSize) noexcept;

/** The build id in a run of ELF notes (a note segment's bytes); false when the notes hold none or
    run outside the bytes. */
bool findBuildId (const void* notes, std::size_t size, const unsigned char*& id, std::size_t& idSize) noexcept;

/** The build id of a whole file image, from its note segments. */
bool findImageBuildId (const void* image, std::size_t size, const unsigned char*& id, std::size_t& idSize) noexcept;
} // namespace ElfSymbolTable
