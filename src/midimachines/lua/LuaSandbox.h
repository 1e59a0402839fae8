#pragma once

// The standard libraries of a MIDI machine script's interpreter: all of Lua 5.2's, opened as
// luaL_openlibs does, with the changes that keep a script from harming the host it runs in. Where
// a function changes, Lua's own is kept as an upvalue of the closure that stands in for it and is
// called with what the sandbox changes; the rest of its work stays Lua's.
//  - no C modules: package.loadlib is gone and require searches the preload table and Lua files
//    only;
//  - no binary chunks: load, loadstring, loadfile, dofile and require load script text only
//    (Lua 5.2 does not verify precompiled code, and malformed code can crash the interpreter),
//    and only from regular files of at most ScriptText::maxFileBytes (ScriptChunkLoading);
//  - of the debug library only traceback: the others reach the binding's functions, upvalues
//    and registry, and the hook that enforces the instruction budget;
//  - no way around the budget: no script code runs in a finalizer (Lua runs finalizers with hooks
//    off, where an endless loop could not be stopped): setmetatable refuses a __gc field, so the
//    only values with a finalizer are files, and the metatables the libraries share (every
//    file's, every string's) are out of every script's reach: getmetatable answers a copy of their
//    fields (the finalizer left out) that leads back to neither, whose changes stay the script's
//    own;
//    xpcall skips the script's message handler for the error that stops a script, which Lua
//    would also run with hooks off; string.find, match, gmatch and gsub match within the budget
//    (ScriptStringMatching), where one backtracking pattern in Lua's own would hold the thread for
//    good, and the library functions whose work grows with their arguments (table.sort,
//    table.insert, tonumber, ...) charge it to the budget (ScriptLibraryCosts);
//  - no way around the thread's stack: string.format, whose "%s" can call back into the script,
//    starts only with stack enough left (ScriptStackLimit), as the system's own functions do;
//  - os.exit is refused (it would end the host), and so are os.execute and io.popen (they start
//    a shell and wait for it, for as long as it runs); os.time of a date table reads no time zone
//    file (ScriptLocalTime), as Lua's does at every call while TZ is unset;
//  - io opens regular files and new names only: io.open, io.lines, io.input and io.output refuse
//    a named pipe, a device or a link loop (a read of a pipe waits for a writer for ever), and
//    standard input reads as empty (/dev/null); package.searchpath never opens what it finds: the
//    budget cannot stop one long wait in C.
//    What a script reads from a file or writes to one costs the budget byte by byte
//    (ScriptFileReads), so that a read of a file without end (a line of a sparse file, /proc)
//    stops as a loop does.
// Everything else of the io and os libraries is there as Lua provides it.
//
// Threads: runs inside a protected call of the interpreter being built (message thread).

#include "midimachines/lua/ScriptPattern.h"

struct lua_State;
class ScriptProcessorClock;

namespace LuaSandbox
{
/** Opens the libraries as above; the pattern matchers work in `matcherMemory` and os.clock answers
    `processorTime`'s time (ScriptLocalTime), both of which outlive the state. Raises a Lua error
    when memory runs out. */
void openLibraries (lua_State* L, ScriptPattern::Memory& matcherMemory, ScriptProcessorClock& processorTime);

/** For a closure standing in for one of Lua's functions (its upvalue 1): calls that function with
    this call's arguments and answers all its results. */
int callOriginal (lua_State* L);
} // namespace LuaSandbox
