#pragma once

// The names of the program's own functions, for the crash report's backtrace. The program's binary
// (the plug-in's shared object, or the Standalone's executable: the image this code is linked
// into) exports only its entry points, so that no library loaded into the process reaches its code
// or data by name; the dynamic symbol table that backtrace_symbols() reads so names none of its
// functions. Its full symbol table does: prepare() maps the binary's file, checks by its build id
// that it is the file that was loaded, and finds that table (ElfSymbolTable); find() looks an
// address up there, reading only what prepare() mapped. A stripped binary, or a file replaced
// since it was loaded, gives no names.
//
// The mapping goes when the image is unloaded (a host unloads the plug-in's library with its last
// instance), and find() then answers nothing.
//
// prepare() outside signals, on any thread (the first call maps; later calls find it done);
// find() in signal context too.

#include <cstddef>
#include <cstdint>

namespace OwnFunctionNames
{
/** Maps the binary's symbol table; safe to call again. */
void prepare() noexcept;

/** A function of the binary, as find() names it. */
struct Function
{
    const char* name = nullptr; // the symbol's name, zero-terminated
    std::uintptr_t start = 0;   // where its code starts in this process
    const char* file = nullptr; // the binary's path, zero-terminated
};

/** The binary's function whose code holds the address; false for an address outside the binary,
    or when prepare() found no names. */
bool find (std::uintptr_t address, Function& found) noexcept;
} // namespace OwnFunctionNames
