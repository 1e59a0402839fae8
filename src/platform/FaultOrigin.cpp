#include "platform/FaultOrigin.h"

#include "platform/LoadedSymbols.h"
#include "platform/ThreadCancellation.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <sys/auxv.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
constexpr int maxImageRanges = 16;   // loadable segments of the program's image
constexpr int maxHostImages = 1024;  // a large host loads a few hundred libraries
constexpr int maxJudgedFrames = 128; // as the crash report's backtrace

struct AddressRange
{
    std::uintptr_t start = 0, end = 0;

    bool holds (std::uintptr_t address) const noexcept { return address >= start && address < end; }
};

// Written once by prepare(), before the crash handler goes in; read in signal context.
AddressRange imageRanges[maxImageRanges];
int numImageRanges = 0;
AddressRange hostImages[maxHostImages];
std::atomic<int> numHostImages { 0 };

// The libraries known as the program's to call: those there when prepare() looked that are not
// the host's, and those the program loaded since (noteOwnLoads()). Appended to on the message
// thread, read in signal context.
AddressRange libraryImages[maxHostImages];
std::atomic<int> numLibraryImages { 0 };
std::atomic<bool> hasHost { false };
std::mutex noteLock;

/** The address this code was loaded at, to find its image by. */
std::uintptr_t ownCodeAddress() noexcept
{
    return reinterpret_cast<std::uintptr_t> (&FaultOrigin::prepare);
}

/** A loaded image as the dynamic loader lists it, with what its dynamic section says it needs. */
struct LoadedImage
{
    AddressRange span;                  // from its first loadable segment's start to its last's end
    std::vector<AddressRange> segments; // its loadable segments
    const char* fileName = "";          // the name it was loaded by, without its folder
    bool inSystemFolder = false;        // loaded from one of the system's library folders
    const char* soname = nullptr;
    std::vector<const char*> needed;
    bool reached = false; // the program's image, or needed by an image reached
};

void readDynamicSection (const dl_phdr_info& info, const ElfW (Phdr) & segment, LoadedImage& image)
{
    const auto* entries = reinterpret_cast<const ElfW (Dyn)*> (info.dlpi_addr + segment.p_vaddr);
    const auto count = (std::size_t) (segment.p_memsz / sizeof (ElfW (Dyn)));
    const char* strings = nullptr;

    for (std::size_t i = 0; i < count && entries[i].d_tag != DT_NULL; ++i)
        if (entries[i].d_tag == DT_STRTAB)
            strings = reinterpret_cast<const char*> (LoadedSymbols::dynamicAddress (
                (std::uintptr_t) entries[i].d_un.d_ptr, (std::uintptr_t) info.dlpi_addr));

    if (strings == nullptr)
        return;

    for (std::size_t i = 0; i < count && entries[i].d_tag != DT_NULL; ++i)
    {
        if (entries[i].d_tag == DT_NEEDED)
            image.needed.push_back (strings + entries[i].d_un.d_val);
        else if (entries[i].d_tag == DT_SONAME)
            image.soname = strings + entries[i].d_un.d_val;
    }
}

int listImage (dl_phdr_info* info, size_t, void* list)
{
    LoadedImage image;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];

        if (segment.p_type == PT_LOAD)
        {
            const auto start = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
            const AddressRange range { start, start + (std::uintptr_t) segment.p_memsz };
            image.segments.push_back (range);
            image.span.start = image.segments.size() == 1 ? range.start : std::min (image.span.start, range.start);
            image.span.end = std::max (image.span.end, range.end);
        }
        else if (segment.p_type == PT_DYNAMIC)
        {
            readDynamicSection (*info, segment, image);
        }
    }

    if (info->dlpi_name != nullptr)
    {
        const char* slash = std::strrchr (info->dlpi_name, '/');
        image.fileName = slash != nullptr ? slash + 1 : info->dlpi_name;
        image.inSystemFolder = FaultOrigin::isSystemLibraryPath (info->dlpi_name);
    }

    if (! image.segments.empty())
        static_cast<std::vector<LoadedImage>*> (list)->push_back (std::move (image));

    return 0;
}

bool isNamed (const LoadedImage& image, const char* name) noexcept
{
    return std::strcmp (image.fileName, name) == 0
           || (image.soname != nullptr && std::strcmp (image.soname, name) == 0);
}

/** Marks the images the reached ones need, and theirs in turn. */
void reachNeededImages (std::vector<LoadedImage>& images)
{
    for (bool more = true; more;)
    {
        more = false;

        for (const auto& image : images)
            if (image.reached)
                for (const char* name : image.needed)
                    for (auto& other : images)
                        if (! other.reached && isNamed (other, name))
                            other.reached = more = true;
    }
}

void recordImages()
{
    std::vector<LoadedImage> images;
    dl_iterate_phdr (listImage, &images);

    LoadedImage* program = nullptr;

    for (auto& image : images)
        if (image.span.holds (ownCodeAddress()))
            program = &image;

    if (program == nullptr)
        return;

    int count = 0;

    for (const auto& segment : program->segments)
        if (count < maxImageRanges)
            imageRanges[count++] = segment;

    numImageRanges = count;

    // The program as the process's own executable has no host: everything else is its libraries.
    if (program == &images.front())
        return;

    program->reached = true;
    reachNeededImages (images);

    // The kernel's own small library (time functions) is anyone's to call.
    const auto kernelLibrary = (std::uintptr_t) getauxval (AT_SYSINFO_EHDR);
    int hosts = 0;

    for (const auto& image : images)
        if (! image.reached && ! image.inSystemFolder && ! image.span.holds (kernelLibrary) && hosts < maxHostImages)
            hostImages[hosts++] = image.span;

    numHostImages.store (hosts, std::memory_order_release);

    int libraries = 0;

    for (const auto& image : images)
        if ((image.reached || image.inSystemFolder || image.span.holds (kernelLibrary)) && &image != program
            && libraries < maxHostImages)
            libraryImages[libraries++] = image.span;

    numLibraryImages.store (libraries, std::memory_order_release);
    hasHost.store (true, std::memory_order_release);
}

bool holdsAddress (const AddressRange* ranges, const std::atomic<int>& count, std::uintptr_t address) noexcept
{
    const int n = count.load (std::memory_order_acquire);

    for (int i = 0; i < n; ++i)
        if (ranges[i].holds (address))
            return true;

    return false;
}

/** Whose code an image is that neither the host nor the program had loaded when prepare() looked
    and that the program did not load itself since: the host's (a module it loaded later, with
    its callbacks), unless it lies in a system folder (a library anyone may call) or is no image
    at all. The loader's lock-free lookup finds it: dl_iterate_phdr() would wait for the loader's
    lock, which it holds while it runs its callbacks, and another thread may hold it for as long
    as it likes (or for ever, waiting for a lock the faulting thread holds). */
FaultOrigin::Code codeLoadedLater (std::uintptr_t address) noexcept
{
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 35)
    struct dl_find_object found = {};

    if (_dl_find_object (reinterpret_cast<void*> (address), &found) != 0 || found.dlfo_link_map == nullptr)
        return FaultOrigin::Code::library;

    return FaultOrigin::isSystemLibraryPath (found.dlfo_link_map->l_name) ? FaultOrigin::Code::library
                                                                          : FaultOrigin::Code::host;
#else
    (void) address;
    return FaultOrigin::Code::library;
#endif
}

int noteImage (dl_phdr_info* info, size_t, void*)
{
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];

        if (segment.p_type != PT_LOAD)
            continue;

        const auto start = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
        const auto end = start + (std::uintptr_t) segment.p_memsz;

        if (FaultOrigin::isOwnAddress (start) || holdsAddress (hostImages, numHostImages, start)
            || holdsAddress (libraryImages, numLibraryImages, start))
            continue;

        const int count = numLibraryImages.load (std::memory_order_acquire);

        if (count >= maxHostImages)
            return 1;

        libraryImages[count] = { start, end };
        numLibraryImages.store (count + 1, std::memory_order_release);
    }

    return 0;
}

std::uintptr_t faultingInstructionOf (const void* context) noexcept
{
    if (context == nullptr)
        return 0;

    const auto& machine = static_cast<const ucontext_t*> (context)->uc_mcontext;

#if defined(__x86_64__)
    return (std::uintptr_t) machine.gregs[REG_RIP];
#elif defined(__aarch64__)
    return (std::uintptr_t) machine.pc;
#else
    (void) machine;
    return 0;
#endif
}
} // namespace

void FaultOrigin::noteOwnLoads() noexcept
{
    const std::lock_guard<std::mutex> lock (noteLock);

    if (hasHost.load (std::memory_order_acquire))
        dl_iterate_phdr (noteImage, nullptr);
}

void FaultOrigin::prepare()
{
    if (numImageRanges == 0)
    {
        try
        {
            recordImages();
        }
        catch (...) // out of memory: nothing recorded, no fault is the program's
        {
            ThreadCancellation::letPass();
        }
    }

    void* frames[2];
    ::backtrace (frames, 2);
}

bool FaultOrigin::isOwnAddress (std::uintptr_t address) noexcept
{
    for (int i = 0; i < numImageRanges; ++i)
        if (imageRanges[i].holds (address))
            return true;

    return false;
}

bool FaultOrigin::isSystemLibraryPath (const char* path) noexcept
{
    const char* slash = path != nullptr ? std::strrchr (path, '/') : nullptr;

    if (slash == nullptr)
        return false;

    const auto folderLength = (std::size_t) (slash - path);

    for (const char* base : { "/lib", "/lib64", "/usr/lib", "/usr/lib64", "/usr/local/lib" })
    {
        const auto baseLength = std::strlen (base);

        if (folderLength < baseLength || std::strncmp (path, base, baseLength) != 0)
            continue;

        if (folderLength == baseLength)
            return true;

        // A multiarch folder right in it: "/usr/lib/x86_64-linux-gnu".
        const char* rest = path + baseLength;
        const auto restLength = folderLength - baseLength;

        if (rest[0] == '/' && std::memchr (rest + 1, '/', restLength - 1) == nullptr)
        {
            for (std::size_t i = 1; i + 7 <= restLength; ++i)
                if (std::strncmp (rest + i, "-linux-", 7) == 0)
                    return true;
        }
    }

    return false;
}

FaultOrigin::Code FaultOrigin::codeAt (std::uintptr_t address) noexcept
{
    if (isOwnAddress (address))
        return Code::program;

    if (holdsAddress (hostImages, numHostImages, address))
        return Code::host;

    if (! hasHost.load (std::memory_order_acquire) || holdsAddress (libraryImages, numLibraryImages, address))
        return Code::library;

    return codeLoadedLater (address);
}

bool FaultOrigin::isOwnFault (void* const* frames, int numFrames, std::uintptr_t faultingInstruction, bool sent,
                              CodeOf codeOf) noexcept
{
    if (sent || faultingInstruction == 0)
        return false;

    // The faulting instruction, then out over a library's frames to the code that called it: the
    // first code that is no library's decides.
    if (const auto code = codeOf (faultingInstruction); code != Code::library)
        return code == Code::program;

    // The frames above the faulting one are the handler's; below it, each is a return address,
    // one past the call it returns from. Without the signal frame the instruction decides alone.
    int interrupted = -1;

    for (int i = 0; i < numFrames && interrupted < 0; ++i)
        if (reinterpret_cast<std::uintptr_t> (frames[i]) == faultingInstruction)
            interrupted = i;

    for (int i = interrupted < 0 ? numFrames : interrupted + 1; i < numFrames; ++i)
    {
        const auto code = codeOf (reinterpret_cast<std::uintptr_t> (frames[i]) - 1);

        if (code != Code::library)
            return code == Code::program;
    }

    return false;
}

namespace
{
/** The rule for a library's faulting instruction, by the thread's frames: a function of its own,
    so that their room is taken on the (signal) stack only when they are needed. */
__attribute__ ((noinline)) bool isOwnFaultByFrames (std::uintptr_t instruction) noexcept
{
    void* frames[maxJudgedFrames];
    const int numFrames = ::backtrace (frames, maxJudgedFrames);
    return FaultOrigin::isOwnFault (frames, numFrames, instruction, false);
}
} // namespace

bool FaultOrigin::isSent (const siginfo_t* info) noexcept
{
    if (info == nullptr)
        return false;

    // kill() and sigqueue() send to the whole process, whichever thread takes the signal; tgkill()
    // of another process sends to one of its threads. A thread's own raise() or abort() is no
    // sending: the thread's frames tell whose code raised it.
    return info->si_code == SI_USER || info->si_code == SI_QUEUE || (info->si_code <= 0 && info->si_pid != ::getpid());
}

bool FaultOrigin::isOwnFault (const siginfo_t* info, const void* context) noexcept
{
    const auto instruction = faultingInstructionOf (context);

    if (isSent (info) || instruction == 0)
        return false;

    // Code of the host's or the program's decides at once, without a backtrace (a host that
    // catches its own faults by the thousand pays for none, and a handler on a small signal stack
    // needs little of it); a library's code, called by someone, needs the frames.
    if (const auto code = codeAt (instruction); code != Code::library)
        return code == Code::program;

    return isOwnFaultByFrames (instruction);
}
