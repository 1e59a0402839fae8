#include "platform/OwnFunctionNames.h"

#include "platform/ElfSymbolTable.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <pthread.h>

namespace
{
/** What prepare() found, read in signal context once ready is set. */
struct Mapped
{
    std::atomic<bool> ready { false };
    const void* image = nullptr;
    std::size_t size = 0;
    ElfSymbolTable::Table table;
    std::uintptr_t loadOffset = 0;     // what the loader added to the image's addresses
    std::uintptr_t start = 0, end = 0; // the binary's loaded segments, first to last
    char file[PATH_MAX] = {};

    std::mutex preparing;
    bool prepared = false;

    /** Unmaps when the image is unloaded (or the process ends). */
    ~Mapped()
    {
        ready.store (false, std::memory_order_release);

        if (image != nullptr)
            ::munmap (const_cast<void*> (image), size);
    }
};

Mapped mapped;

/** The binary as the loader lists it. */
struct Loaded
{
    bool found = false;
    std::uintptr_t loadOffset = 0, start = 0, end = 0;
    const char* name = nullptr;
    const unsigned char* buildId = nullptr;
    std::size_t buildIdSize = 0;
};

int findOwnImage (dl_phdr_info* info, size_t, void* data)
{
    auto& loaded = *static_cast<Loaded*> (data);
    const auto own = reinterpret_cast<std::uintptr_t> (&OwnFunctionNames::prepare);
    std::uintptr_t start = UINTPTR_MAX, end = 0;

    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];

        if (segment.p_type != PT_LOAD)
            continue;

        const auto from = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
        start = std::min (start, from);
        end = std::max (end, from + (std::uintptr_t) segment.p_memsz);
    }

    if (own < start || own >= end)
        return 0;

    loaded.found = true;
    loaded.loadOffset = (std::uintptr_t) info->dlpi_addr;
    loaded.start = start;
    loaded.end = end;
    loaded.name = info->dlpi_name;

    for (int i = 0; i < info->dlpi_phnum && loaded.buildId == nullptr; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];

        if (segment.p_type == PT_NOTE)
            ElfSymbolTable::findBuildId (reinterpret_cast<const void*> (info->dlpi_addr + segment.p_vaddr),
                                         (std::size_t) segment.p_memsz, loaded.buildId, loaded.buildIdSize);
    }

    return 1;
}

/** The file's whole image, mapped read-only; null when it cannot be. */
const void* mapFile (const char* path, std::size_t& size)
{
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return nullptr;

    struct stat info;
    void* image = nullptr;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size > 0)
    {
        size = (std::size_t) info.st_size;
        image = ::mmap (nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }

    ::close (fd);
    return image == MAP_FAILED ? nullptr : image;
}

void mapSymbols()
{
    Loaded loaded;
    dl_iterate_phdr (findOwnImage, &loaded);

    if (! loaded.found)
        return;

    // The executable is listed without a name: the kernel's link to it leads to the file it ran,
    // even when that has been replaced since.
    const bool executable = loaded.name == nullptr || loaded.name[0] == 0;
    const char* path = executable ? "/proc/self/exe" : loaded.name;

    if (executable)
    {
        const auto length = ::readlink ("/proc/self/exe", mapped.file, sizeof (mapped.file) - 1);
        mapped.file[length > 0 ? length : 0] = 0;
    }
    else
    {
        std::strncpy (mapped.file, loaded.name, sizeof (mapped.file) - 1);
    }

    std::size_t size = 0;
    const void* image = mapFile (path, size);

    if (image == nullptr)
        return;

    // A file replaced since it was loaded names other functions at the same addresses.
    const unsigned char* fileId = nullptr;
    std::size_t fileIdSize = 0;
    const bool sameBuild =
        loaded.buildId == nullptr
        || (ElfSymbolTable::findImageBuildId (image, size, fileId, fileIdSize) && fileIdSize == loaded.buildIdSize
            && std::memcmp (fileId, loaded.buildId, fileIdSize) == 0);
    const auto table = ElfSymbolTable::locate (image, size);

    if (! sameBuild || ! table.found)
    {
        ::munmap (const_cast<void*> (image), size);
        return;
    }

    mapped.image = image;
    mapped.size = size;
    mapped.table = table;
    mapped.loadOffset = loaded.loadOffset;
    mapped.start = loaded.start;
    mapped.end = loaded.end;
    mapped.ready.store (true, std::memory_order_release);
}
} // namespace

void OwnFunctionNames::prepare() noexcept
{
    const std::lock_guard<std::mutex> lock (mapped.preparing);

    if (mapped.prepared)
        return;

    mapped.prepared = true;

    // Opening the file is a point where a thread's cancellation acts, and a cancelled thread
    // unwinding through this function (which throws nothing) would end the process: the mapping
    // is made whole, or not at all, whatever the calling thread is asked.
    int cancelState = 0;
    pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &cancelState);
    mapSymbols();
    pthread_setcancelstate (cancelState, nullptr);
}

bool OwnFunctionNames::find (std::uintptr_t address, Function& found) noexcept
{
    if (! mapped.ready.load (std::memory_order_acquire) || address < mapped.start || address >= mapped.end)
        return false;

    ElfSymbolTable::Function function;

    if (! ElfSymbolTable::findFunction (mapped.image, mapped.size, mapped.table, address - mapped.loadOffset, function))
        return false;

    found.name = function.name;
    found.start = (std::uintptr_t) function.start + mapped.loadOffset;
    found.file = mapped.file;
    return true;
}
