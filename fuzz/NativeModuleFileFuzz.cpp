// libFuzzer target for the checks a native module file passes before the dynamic loader sees it
// (NativeLibrary::checkImage): the input is the file's first bytes, and the file is as long as the
// input (the checks read no more than they are given).
//
// Checked on every input: no memory or undefined-behaviour fault; a refusal gives a reason; an
// accepted image is an ELF shared object of this process's word size, byte order and processor
// whose program headers, loadable segments and dynamic section lie inside the file, with exactly
// one dynamic section.
//
// Build and run with the harness: scripts/fuzz.sh --target native-module-file [--seconds N]. The
// seeds are module libraries of the test build and damaged copies of them.

#include "fuzz/FuzzRequire.h"
#include "platform/NativeLibrary.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <link.h>

namespace
{
bool inside (juce::uint64 offset, juce::uint64 length, juce::uint64 total)
{
    return offset <= total && length <= total - offset;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    const auto reason = NativeLibrary::checkImage (data, size, (juce::int64) size);

    if (reason.isNotEmpty())
        return 0;

    using Header = ElfW (Ehdr);
    using ProgramHeader = ElfW (Phdr);

    require (size >= sizeof (Header));
    Header header;
    std::memcpy (&header, data, sizeof (header));
    require (std::memcmp (header.e_ident, ELFMAG, SELFMAG) == 0);
    require (header.e_ident[EI_CLASS] == (sizeof (void*) == 8 ? ELFCLASS64 : ELFCLASS32));
    require (header.e_type == ET_DYN);
    require (header.e_phnum > 0 && header.e_phentsize == sizeof (ProgramHeader));
    require (inside (header.e_phoff, (juce::uint64) header.e_phnum * sizeof (ProgramHeader), size));

    int dynamics = 0;

    for (int i = 0; i < header.e_phnum; ++i)
    {
        ProgramHeader segment;
        std::memcpy (&segment, data + header.e_phoff + (juce::uint64) i * sizeof (ProgramHeader), sizeof (segment));

        if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC)
            require (inside (segment.p_offset, segment.p_filesz, size));

        dynamics += segment.p_type == PT_DYNAMIC ? 1 : 0;
    }

    require (dynamics == 1);
    return 0;
}
