#pragma once

// Whose code a fault happened in: the crash handler of a plug-in shares its process with the host
// and with other plug-ins, and reports as the program's only the faults of the program's own code.
//
// Every address is one of three kinds of code:
//  - the program's: its own binary (the plug-in's shared object, or the Standalone's executable:
//    the image this code is linked into);
//  - a library's: an image the program's binary needs (the C and C++ libraries, Lua, ...), one in
//    the system's library folders (X11, which the program opens itself, among them), which the host
//    may call as well, or an image the program loaded itself (a hosted plug-in, a native module:
//    noteOwnLoads() after each such load);
//  - the host's: every other image (the host's executable and the libraries it keeps in folders
//    of its own, where its callbacks live, whether there when the program first looked or loaded
//    by the host later: a module with a URID map of its own).
// A fault is the program's when its faulting instruction is the program's, or lies in a library
// that the program called: walking out from the faulting frame over library frames, the first
// frame of another kind is the program's. So a crash in memcpy or abort() that the program called
// is the program's, while a crash in a host's callback (a URID map, a log, a state store, a
// component handler) that the program called is the host's, as is one in a library the host's
// callback called. A signal that was sent (kill() or sigqueue() to the process, whichever thread
// takes it, or any signal from another process) is nobody's fault.
//
// prepare() runs outside any signal and records where the images are loaded (the first call looks;
// later calls find it done); the tests in signal context read what it recorded, ask the loader's
// lock-free lookup (_dl_find_object) about an image loaded since, and call backtrace() (which
// prepare() loaded, and whose unwinder finds its images the same way), nothing else: they never
// wait for the loader's lock, which another thread may hold for as long as it likes (a
// dl_iterate_phdr() callback, a library's constructor), or for ever when it waits for a lock the
// faulting thread holds. The faulting instruction alone decides when it is the host's or the
// program's; only a library's needs the backtrace.
//
// prepare() on the message thread, before a fault can be judged; the rest in signal context.

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace FaultOrigin
{
/** Whose code an address is (see the file comment). */
enum class Code
{
    program,
    library,
    host
};

/** Records the address ranges of the program's image and of the host's images, and loads the
    backtrace's unwinder. Safe to call again. */
void prepare();

/** Records the images loaded since prepare() or the last call as libraries the program loaded
    (call it after the program loaded code of its own: a hosted plug-in, a native module). Outside
    signals. */
void noteOwnLoads() noexcept;

/** True when the address lies in the program's own image (prepare() ran). */
bool isOwnAddress (std::uintptr_t address) noexcept;

/** Whether a library loaded from the path lies in one of the system's library folders: /lib,
    /lib64, /usr/lib, /usr/lib64 or /usr/local/lib, or a multiarch folder right in one of them
    ("/usr/lib/x86_64-linux-gnu"), not in a folder of a program's own below them. Outside signals. */
bool isSystemLibraryPath (const char* path) noexcept;

/** Whose code the address is, by what prepare() recorded. */
Code codeAt (std::uintptr_t address) noexcept;

using CodeOf = Code (*) (std::uintptr_t address) noexcept;

/** The rule of the file comment for frames as backtrace() gives them on the faulting thread (the
    handler's own frames first), the faulting instruction's address (0 when unknown) and whether
    the signal was sent; codeOf tells whose code an address is. Without the faulting instruction
    among the frames the frames cannot be told from the handler's, and the instruction decides
    alone. */
bool isOwnFault (void* const* frames, int numFrames, std::uintptr_t faultingInstruction, bool sent,
                 CodeOf codeOf = codeAt) noexcept;

/** Whether a signal was sent rather than raised by the thread that takes it: kill() or sigqueue()
    (to the process, whichever thread takes it), or anything another process sent. */
bool isSent (const siginfo_t* info) noexcept;

/** The rule for a signal as a handler installed with SA_SIGINFO receives it: its information and
    the interrupted context. */
bool isOwnFault (const siginfo_t* info, const void* context) noexcept;
} // namespace FaultOrigin
