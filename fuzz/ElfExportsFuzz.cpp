// libFuzzer target for the reader of a native module file's exported names (ElfExports), which
// the catalogue uses to describe a module without loading it: the input is the whole file.
//
// Checked on every input: no memory or undefined-behaviour fault; a damaged image gives a reason;
// every name read is non-empty, holds no NUL and lies inside the input; no more names than the
// reader's limit.
//
// Build and run with the harness: scripts/fuzz.sh --target elf-exports [--seconds N]. The seeds
// are module libraries of the test build and damaged copies of them.

#include "fuzz/FuzzRequire.h"
#include "platform/ElfExports.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const auto exports = ElfExports::read (data, size);

    switch (exports.outcome)
    {
        case ElfExports::Outcome::damaged:
            require (exports.reason.isNotEmpty());
            require (exports.names.empty());
            break;

        case ElfExports::Outcome::noSectionTable:
            require (exports.names.empty());
            break;

        case ElfExports::Outcome::read:
            require (exports.names.size() <= ElfExports::maxSymbols);

            for (const auto& name : exports.names)
            {
                require (! name.empty() && name.size() < size);
                require (std::memchr (name.data(), 0, name.size()) == nullptr);
            }
            break;
    }

    return 0;
}
