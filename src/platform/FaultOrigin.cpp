#include "platform/FaultOrigin.h"

#include <execinfo.h>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
constexpr int maxImageRanges = 16;   // loadable segments of the program's image
constexpr int maxJudgedFrames = 128; // as the crash report's backtrace

struct ImageRange
{
    std::uintptr_t start = 0, end = 0;
};

ImageRange imageRanges[maxImageRanges];
int numImageRanges = 0;

/** The address this code was loaded at, to find its image by. */
std::uintptr_t ownCodeAddress() noexcept
{
    return reinterpret_cast<std::uintptr_t> (&FaultOrigin::prepare);
}

int recordImageHolding (dl_phdr_info* info, size_t, void* found) noexcept
{
    const auto address = ownCodeAddress();
    bool holds = false;

    for (int i = 0; i < info->dlpi_phnum && ! holds; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        const auto start = info->dlpi_addr + segment.p_vaddr;
        holds = segment.p_type == PT_LOAD && address >= start && address < start + segment.p_memsz;
    }

    if (! holds)
        return 0;

    int count = 0;

    for (int i = 0; i < info->dlpi_phnum && count < maxImageRanges; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];

        if (segment.p_type == PT_LOAD)
        {
            const auto start = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
            imageRanges[count++] = { start, start + (std::uintptr_t) segment.p_memsz };
        }
    }

    numImageRanges = count;
    *static_cast<bool*> (found) = true;
    return 1;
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

void FaultOrigin::prepare() noexcept
{
    if (numImageRanges == 0)
    {
        bool found = false;
        dl_iterate_phdr (recordImageHolding, &found);
    }

    void* frames[2];
    ::backtrace (frames, 2);
}

bool FaultOrigin::isOwnAddress (std::uintptr_t address) noexcept
{
    for (int i = 0; i < numImageRanges; ++i)
        if (address >= imageRanges[i].start && address < imageRanges[i].end)
            return true;

    return false;
}

bool FaultOrigin::isOwnFault (void* const* frames, int numFrames, std::uintptr_t faultingInstruction,
                              bool sentByAnotherProcess) noexcept
{
    if (sentByAnotherProcess)
        return false;

    if (faultingInstruction != 0 && isOwnAddress (faultingInstruction))
        return true;

    // The frames above the faulting one are the handler's; below it, each is a return address,
    // one past the call it returns from.
    int interrupted = -1;

    for (int i = 0; i < numFrames && interrupted < 0; ++i)
        if (faultingInstruction != 0 && reinterpret_cast<std::uintptr_t> (frames[i]) == faultingInstruction)
            interrupted = i;

    if (interrupted < 0)
        return false;

    for (int i = interrupted + 1; i < numFrames; ++i)
        if (isOwnAddress (reinterpret_cast<std::uintptr_t> (frames[i]) - 1))
            return true;

    return false;
}

bool FaultOrigin::isOwnFault (const siginfo_t* info, const void* context) noexcept
{
    // kill(), sigqueue() and tgkill() give no positive code; abort() raises its signal with
    // tgkill() in the faulting process itself.
    const bool sentByAnotherProcess = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();

    void* frames[maxJudgedFrames];
    const int numFrames = ::backtrace (frames, maxJudgedFrames);
    return isOwnFault (frames, numFrames, faultingInstructionOf (context), sentByAnotherProcess);
}
