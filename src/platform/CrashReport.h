#pragma once

// Writing a crash report from inside a signal handler: only calls that are safe there (write(2),
// backtrace(), backtrace_symbols_fd()), into a file descriptor opened beforehand. prepare() runs
// outside any signal, so that the backtrace's first use (which loads the unwinder and may
// allocate) never happens in the handler, and maps the names of the program's own functions
// (OwnFunctionNames), which its binary does not export.
//
// prepare() on any thread, once before a crash can be reported; the writers in signal context.

namespace CrashReport
{
/** Loads what the backtrace needs. */
void prepare() noexcept;

/** Writes a zero-terminated text. */
void writeText (int fd, const char* text) noexcept;

/** Writes a whole number in decimal. */
void writeNumber (int fd, long long value) noexcept;

/** Writes the calling thread's backtrace, one frame a line with the function's symbol, as
    backtrace_symbols_fd() writes it ("FILE(SYMBOL+0xOFFSET)[0xADDRESS]"): the program's own
    functions by their names in its binary's symbol table, the others as the loader names them. */
void writeBacktrace (int fd) noexcept;
} // namespace CrashReport
