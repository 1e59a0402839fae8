/*
 * Opens a module in stages, each of which can refuse it with a message: checkFile() examines the
 * path and file kind and reads the first checkedBytes, checkImage() judges those bytes as an ELF
 * image, and only then does open() call dlopen. The resulting object owns the handle, and its
 * destructor closes it unless the library is to be kept. Addresses from findSymbol() therefore
 * hold only while the library stays mapped.
 */
#include "platform/NativeLibrary.h"

#include "platform/ElfImage.h"
#include "platform/FaultOrigin.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

namespace
{
using Header = ElfW (Ehdr);
using ProgramHeader = ElfW (Phdr);

#if defined(__x86_64__)
constexpr int ownMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int ownMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int ownMachine = EM_386;
#elif defined(__arm__)
constexpr int ownMachine = EM_ARM;
#elif defined(__riscv)
constexpr int ownMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr int ownMachine = EM_PPC64;
#else
constexpr int ownMachine = -1; // unknown here: the loader checks it
#endif

const char* describeType (int type)
{
    switch (type)
    {
        case ET_EXEC:
            return "it is a program, not a shared library";
        case ET_REL:
            return "it is an object file, not a shared library";
        case ET_CORE:
            return "it is a core dump, not a shared library";
        default:
            return "it is not a shared library";
    }
}
} // namespace

juce::String NativeLibrary::checkImage (const void* data, std::size_t size, juce::int64 fileBytes)
{
    if (fileBytes <= 0 || size == 0 || data == nullptr)
        return "it is empty";

    if (fileBytes > maxFileBytes)
        return "it is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB";

    // The data may be a buffer longer than the file; bytes past the file's end are not looked at.
    if ((juce::int64) size > fileBytes)
        size = (std::size_t) fileBytes;

    const auto* bytes = static_cast<const unsigned char*> (data);

    if (size < EI_NIDENT || std::memcmp (bytes, ELFMAG, SELFMAG) != 0)
        return "it is not a shared library";

    // The identification bytes are checked one by one before the header is read as a struct, since
    // word size and byte order decide how its fields lie.
    if (bytes[EI_CLASS] != ElfImage::ownClass)
        return bytes[EI_CLASS] == ELFCLASS32 || bytes[EI_CLASS] == ELFCLASS64
                   ? juce::String ("it was built for a ") + (bytes[EI_CLASS] == ELFCLASS32 ? "32" : "64")
                         + "-bit system"
                   : juce::String ("it is damaged (unknown word size)");

    if (bytes[EI_DATA] != ElfImage::ownByteOrder)
        return "it was built for another processor";

    if (bytes[EI_VERSION] != EV_CURRENT)
        return "it is damaged (unknown format version)";

    if (size < sizeof (Header))
        return "it is damaged (cut short)";

    // Copied rather than cast, because the data need not be aligned for the struct.
    Header header;
    std::memcpy (&header, bytes, sizeof (header));

    if (header.e_type != ET_DYN)
        return describeType (header.e_type);

    if (ownMachine >= 0 && header.e_machine != ownMachine)
        return "it was built for another processor";

    // The entry size must match exactly, as the loop below steps by sizeof (ProgramHeader). From
    // PN_XNUM on, e_phnum no longer holds the real number of headers.
    if (header.e_ehsize < sizeof (Header) || header.e_phentsize != sizeof (ProgramHeader) || header.e_phnum == 0
        || header.e_phnum >= PN_XNUM)
        return "it is damaged (bad program headers)";

    const auto tableBytes = (juce::uint64) header.e_phnum * sizeof (ProgramHeader);

    // Two limits give two messages: the table must lie in the file, and also within the bytes that
    // were read. The second is what lets the loop copy each header without leaving the buffer.
    if (! ElfImage::fitsIn (header.e_phoff, tableBytes, (juce::uint64) fileBytes))
        return "it is damaged (program headers outside the file)";

    if (! ElfImage::fitsIn (header.e_phoff, tableBytes, (juce::uint64) size))
        return "it is damaged (program headers too far into the file)";

    int loads = 0, dynamics = 0;

    for (int i = 0; i < header.e_phnum; ++i)
    {
        ProgramHeader segment;
        std::memcpy (&segment, bytes + header.e_phoff + (juce::uint64) i * sizeof (ProgramHeader), sizeof (segment));

        if (segment.p_type == PT_LOAD)
        {
            ++loads;

            // Measured against the whole file, not the bytes read: a segment's contents normally
            // reach past checkedBytes, and only its header is needed here.
            if (! ElfImage::fitsIn (segment.p_offset, segment.p_filesz, (juce::uint64) fileBytes))
                return "it is damaged (a segment lies outside the file)";

            // Memory may exceed the file's share, as zero-filled data does, but never the reverse.
            if (segment.p_filesz > segment.p_memsz)
                return "it is damaged (a segment is larger on disk than in memory)";

            // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 6 & 5
            // is 4 and is refused. Values 0 and 1 ask for no alignment.
            if (segment.p_align > 1 && (segment.p_align & (segment.p_align - 1)) != 0)
                return "it is damaged (a segment's alignment)";
        }
        else if (segment.p_type == PT_DYNAMIC)
        {
            ++dynamics;

            if (! ElfImage::fitsIn (segment.p_offset, segment.p_filesz, (juce::uint64) fileBytes))
                return "it is damaged (its dynamic section lies outside the file)";
        }
    }

    // The loader needs something to map and one dynamic section to link from; a second would be
    // ambiguous.
    if (loads == 0 || dynamics != 1)
        return "it is not a shared library (no dynamic section)";

    return {};
}

juce::String NativeLibrary::checkFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return "no module file given";

    struct stat status;

    // stat follows links, so a link to a module is judged by the file it leads to.
    if (::stat (path.toRawUTF8(), &status) != 0)
        return path + " does not exist";

    if (S_ISDIR (status.st_mode))
        return path + " is a folder, not a module";

    // Never opened otherwise: reading a pipe or a device could wait for ever.
    if (! S_ISREG (status.st_mode))
        return path + " is not a regular file";

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return path + " could not be read";

    juce::HeapBlock<char> head ((size_t) checkedBytes);
    const int read = stream.read (head.get(), checkedBytes);
    // A negative count from a failed read becomes 0, which checkImage() reports as empty. The size
    // from stat goes along so that segment offsets are compared with the full length.
    const auto reason = checkImage (head.get(), (std::size_t) juce::jmax (0, read), (juce::int64) status.st_size);

    return reason.isEmpty() ? juce::String() : file.getFileName() + " is not a module for this system: " + reason;
}

std::unique_ptr<NativeLibrary> NativeLibrary::open (const juce::File& file, juce::String& errorMessage)
{
    if (const auto refused = checkFile (file); refused.isNotEmpty())
    {
        errorMessage = refused;
        return nullptr;
    }

    // Clears any message left by an earlier call, so that the one read below belongs to this
    // dlopen.
    dlerror();
    void* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const char* reason = dlerror();
        errorMessage = file.getFileName() + " could not be loaded: "
                       + (reason != nullptr ? juce::String (reason) : juce::String ("the loader refused it"));
        return nullptr;
    }

    // Its code, and the libraries it brought, are the program's to call.
    FaultOrigin::noteOwnLoads();
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<NativeLibrary> (new NativeLibrary (handle, file));
}

NativeLibrary::NativeLibrary (void* libraryHandle, const juce::File& libraryFile)
    : handle (libraryHandle),
      file (libraryFile)
{
}

NativeLibrary::~NativeLibrary()
{
    if (handle != nullptr && ! kept)
        dlclose (handle);
}

// Null stands for an absent symbol as well as for one whose address is null.
void* NativeLibrary::findSymbol (const char* name) const noexcept
{
    return handle != nullptr && name != nullptr ? dlsym (handle, name) : nullptr;
}
