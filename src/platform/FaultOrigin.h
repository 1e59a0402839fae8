#pragma once

// Whose code a fault happened in: the crash handler of a plug-in shares its process with the host
// and with other plug-ins, and reports as the program's only the faults of the program's own code.
// A fault is the program's when the program's own binary (the plug-in's shared object, or the
// Standalone's executable: the image this code is linked into) holds the faulting instruction or
// is on the faulting thread's stack below the signal frame, so that a crash in a library or a
// hosted plug-in the program called is the program's, and a crash in the host's own code, on a
// thread the program has no frame on, is not. A signal another process sent is nobody's fault.
//
// prepare() runs outside any signal and records where the image is loaded; the tests in signal
// context read what it recorded and call backtrace() (which prepare() loaded), nothing else.
//
// prepare() on any thread, before a fault can be judged; the rest in signal context.

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace FaultOrigin
{
/** Records the address ranges of the image this code is linked into, and loads the backtrace's
    unwinder. Safe to call again. */
void prepare() noexcept;

/** True when the address lies in the program's own image (prepare() ran). */
bool isOwnAddress (std::uintptr_t address) noexcept;

/** The rule of the file comment for frames as backtrace() gives them on the faulting thread (the
    handler's own frames first), the faulting instruction's address (0 when unknown) and whether
    another process sent the signal. Without the faulting instruction among the frames the frames
    cannot be told from the handler's, and the instruction decides alone. */
bool isOwnFault (void* const* frames, int numFrames, std::uintptr_t faultingInstruction,
                 bool sentByAnotherProcess) noexcept;

/** The rule for a signal as a handler installed with SA_SIGINFO receives it: its information and
    the interrupted context. */
bool isOwnFault (const siginfo_t* info, const void* context) noexcept;
} // namespace FaultOrigin
