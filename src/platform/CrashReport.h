#pragma once

// Writing a crash report from inside a signal handler: only calls that are safe there (write(2),
// backtrace(), the loader's lock-free lookup of an image), into a file descriptor opened
// beforehand, never waiting for a lock another thread may hold (the loader's among them: each
// frame is named by LoadedSymbols, not by backtrace_symbols_fd()). The program's own binary
// exports only its entry points, so its frames are named from its full symbol table instead
// (OwnFunctionNames). prepare() runs outside any signal, so that the backtrace's first use (which
// loads the unwinder and may allocate) never happens in the handler, and maps that table.
//
// prepare() on any thread, once before a crash can be reported; the writers in signal context.

namespace CrashReport
{
/** Loads what the backtrace needs. */
void prepare() noexcept;

/** The most stack a report takes (the backtrace, its frames named, and the lines around it), with
    room to spare. */
inline constexpr unsigned long reportStackBytes = 5 * 1024;

/** Whether a report fits on the stack the calling handler runs on: on a thread's own stack it
    does; on a signal stack (the host's, where its action takes its signals there) only when what
    is left of it holds reportStackBytes, so that a report never overflows it and costs the host's
    own handler, which runs there after it. */
bool fitsOnThisStack() noexcept;

/** Writes a zero-terminated text. */
void writeText (int fd, const char* text) noexcept;

/** Writes a whole number in decimal. */
void writeNumber (int fd, long long value) noexcept;

/** Writes the calling thread's backtrace, one frame a line ending in CR LF: the image's file, the
    symbol that holds the frame (for the program's own binary any function of its symbol table, for
    other images an exported one) and the offset into it (or the offset into the image), and the
    address: "/path/Dunmerro.so(_ZN17CorvellaInterface11handleCrashEPv+0x2c) [0x7f...]". */
void writeBacktrace (int fd) noexcept;
} // namespace CrashReport
