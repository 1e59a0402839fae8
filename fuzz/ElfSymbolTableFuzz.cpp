// libFuzzer target for the reader of a binary's full symbol table and notes (ElfSymbolTable), from
// which the crash report names the program's own functions and "Scan one file" knows a copy of
// the program's own binaries (ProgramIdentity): the input is the whole file.
//
// Checked on every input: no memory or undefined-behaviour fault; a table found lies inside the
// input; every function named has a non-empty name that ends inside the input, and starts at or
// below the address asked for; a build id or an identity note found lies inside the input, and an
// edition read from the note is a name of at most ProgramIdentity::maxEditionBytes.
//
// Build and run with the harness: scripts/fuzz.sh --target elf-symbol-table [--seconds N]. The
// seeds are a module library of the test build and damaged copies of it.

#include "fuzz/FuzzRequire.h"
#include "platform/ElfSymbolTable.h"
#include "platform/ProgramIdentity.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const auto inside = [data, size] (const void* at, std::size_t length) {
        const auto* bytes = static_cast<const uint8_t*> (at);
        return bytes >= data && length <= size && bytes <= data + size - length;
    };

    const auto table = ElfSymbolTable::locate (data, size);

    if (table.found)
    {
        require (table.symbolsOffset <= size && table.stringsOffset <= size);
        require (table.stringsSize <= size - table.stringsOffset);

        // Addresses across the range a small image states, and one from the input itself.
        std::uint64_t fromInput = 0;
        std::memcpy (&fromInput, data, std::min (size, sizeof (fromInput)));

        for (const std::uint64_t address :
             { std::uint64_t (0), std::uint64_t (0x1000), std::uint64_t (0x18b4), std::uint64_t (size), fromInput })
        {
            ElfSymbolTable::Function function;

            if (ElfSymbolTable::findFunction (data, size, table, address, function))
            {
                require (function.name != nullptr && *function.name != 0);
                require (inside (function.name, 1));
                const auto* end = static_cast<const char*> (
                    std::memchr (function.name, 0, (std::size_t) (data + size - (const uint8_t*) function.name)));
                require (end != nullptr);
                require (function.start <= address);
            }
        }
    }

    const unsigned char* id = nullptr;
    std::size_t idSize = 0;

    if (ElfSymbolTable::findImageBuildId (data, size, id, idSize))
        require (idSize > 0 && inside (id, idSize));

    if (ElfSymbolTable::findBuildId (data, size, id, idSize))
        require (idSize > 0 && inside (id, idSize));

    if (ElfSymbolTable::findImageNote (data, size, ProgramIdentity::noteOwner, ProgramIdentity::noteType, id, idSize))
        require (idSize > 0 && inside (id, idSize));

    if (ElfSymbolTable::findNote (data, size, ProgramIdentity::noteOwner, ProgramIdentity::noteType, id, idSize))
        require (idSize > 0 && inside (id, idSize));

    const auto edition = ProgramIdentity::findEdition (data, size);
    require (edition.getNumBytesAsUTF8() < ProgramIdentity::maxEditionBytes);

    return 0;
}
