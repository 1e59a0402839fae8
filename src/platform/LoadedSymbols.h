#pragma once

// Naming a code address from inside a signal handler, as a crash report's backtrace does: the
// loaded image that holds it, found through the loader's lock-free lookup (_dl_find_object), and
// the symbol of that image's dynamic symbol table whose extent holds it (the functions an image
// exports; the program's own binary exports only its entry points, and CrashReport names its
// functions from its full symbol table). dladdr() and backtrace_symbols()
// would wait for the loader's lock, which a thread holds for as long as a library's constructor
// runs (or for ever, when that constructor waits for a lock the faulting thread holds).
//
// The image's tables are read where the loader mapped them, which it checked as it loaded them;
// an image unloaded by another thread at that very moment is not guarded against.
//
// Signal context: no allocation, no lock, no system call.

#include <cstdint>

namespace LoadedSymbols
{
/** Where an address lies. */
struct Found
{
    const char* imagePath = nullptr; // the file the image was loaded from (the program's name for the executable)
    std::uintptr_t imageBase = 0;    // what the image's own addresses are offset by in the process
    const char* symbol = nullptr;    // null when no exported symbol holds the address
    std::uintptr_t symbolAddress = 0;
};

/** True when the address lies in a loaded image; found tells which, and its symbol when one holds
    it. */
bool find (std::uintptr_t address, Found& found) noexcept;

/** An address a loaded image's dynamic section holds, in the process: relocated in place by the
    loader for most images, an offset from the image's base where the section is read-only (and in
    the kernel's vDSO). */
inline std::uintptr_t dynamicAddress (std::uintptr_t value, std::uintptr_t base) noexcept
{
    return value < base ? base + value : value;
}
} // namespace LoadedSymbols
