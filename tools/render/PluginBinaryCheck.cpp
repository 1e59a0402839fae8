/*
 * Finds the shared libraries of plug-in bundles and judges from their ELF headers whether they can
 * be loaded. The check runs from the file header to the two header tables and then to each
 * segment, because each step relies on sizes and offsets that the one before has validated. It
 * stops at the first problem and returns it as text.
 */
#include "PluginBinaryCheck.h"

#include <elf.h>

#include <regex>
#include <string>

namespace
{
#if defined(__x86_64__)
constexpr juce::uint16 thisMachine = EM_X86_64;
constexpr const char* vst3Architecture = "x86_64-linux";
#elif defined(__aarch64__)
constexpr juce::uint16 thisMachine = EM_AARCH64;
constexpr const char* vst3Architecture = "aarch64-linux";
#else
 #error "PluginBinaryCheck knows the ELF machine of x86-64 and AArch64 only"
#endif

bool read (juce::InputStream& in, juce::int64 position, void* destination, size_t numBytes)
{
    // A short read counts as failure, so a caller never uses a partly filled structure.
    return in.setPosition (position) && in.read (destination, (int) numBytes) == (int) numBytes;
}

/** True when [offset, offset + size) lies within a file of fileSize bytes. */
bool fits (juce::uint64 offset, juce::uint64 size, juce::uint64 fileSize)
{
    // Subtracting avoids a sum that could wrap around in 64 bits. In a file of 1000 bytes, offset
    // 900 with size 200 fails, as only 100 bytes remain.
    return offset <= fileSize && size <= fileSize - offset;
}
} // namespace

juce::String PluginBinaryCheck::findProblem (const juce::File& library)
{
    const auto name = library.getFullPathName();

    if (! library.existsAsFile())
        return name + " does not exist";

    juce::FileInputStream in (library);

    if (! in.openedOk())
        return name + " cannot be read: " + in.getStatus().getErrorMessage();

    const auto fileSize = (juce::uint64) in.getTotalLength();
    Elf64_Ehdr header {};

    // A file shorter than the ELF header fails here as well, before any field is used.
    if (! read (in, 0, &header, sizeof (header)) || memcmp (header.e_ident, ELFMAG, SELFMAG) != 0)
        return name + " is not a shared library (no ELF header)";

    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_machine != thisMachine)
        return name + " is a library for another kind of machine";

    if (header.e_type != ET_DYN)
        return name + " is not a shared library";

    const auto cutShort = name + " is cut short (" + juce::String ((juce::int64) fileSize)
                          + " bytes, less than its headers say it holds): the copy is incomplete";

    // The loop below steps by the size of Elf64_Phdr, so the entry size must match it. Ten entries
    // of 56 bytes at offset 64 need a file of at least 624 bytes.
    if (header.e_phentsize != sizeof (Elf64_Phdr)
        || ! fits (header.e_phoff, (juce::uint64) header.e_phnum * sizeof (Elf64_Phdr), fileSize))
        return cutShort;

    // An offset of zero means that the file has no section header table, which loading does not
    // need.
    if (header.e_shoff != 0
        && (header.e_shentsize != sizeof (Elf64_Shdr)
            || ! fits (header.e_shoff, (juce::uint64) header.e_shnum * sizeof (Elf64_Shdr), fileSize)))
        return cutShort;

    for (int i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment {};

        if (! read (in, (juce::int64) (header.e_phoff + (juce::uint64) i * sizeof (Elf64_Phdr)), &segment,
                    sizeof (segment)))
            return cutShort;

        // The size in the file counts here, not the size in memory: a segment of zero-filled data
        // alone takes no bytes from the file.
        if (segment.p_filesz > 0 && ! fits (segment.p_offset, segment.p_filesz, fileSize))
            return cutShort;
    }

    return {};
}

juce::Array<juce::File> PluginBinaryCheck::findLv2Binaries (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString().toStdString();
    const std::regex binary (R"(lv2:binary\s*<([^>]+)>)");
    juce::Array<juce::File> libraries;

    // Each match's first group is the path between the angle brackets, resolved against the bundle
    // folder. A missing manifest reads as empty text and gives an empty list.
    for (std::sregex_iterator it (manifest.begin(), manifest.end(), binary), end; it != end; ++it)
        libraries.addIfNotAlreadyThere (bundle.getChildFile (juce::String ((*it)[1].str())));

    return libraries;
}

juce::File PluginBinaryCheck::findVst3Binary (const juce::File& bundle)
{
    // The path is built without looking at the disk; findProblem reports a library that is absent.
    // On x86-64, Synth.vst3 gives Contents/x86_64-linux/Synth.so.
    return bundle.getChildFile ("Contents")
        .getChildFile (vst3Architecture)
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}
