#pragma once

// How deep a MIDI machine script may nest the system's C functions on the thread that runs it. A
// script can make them call each other without end through its own functions (a string.gsub
// whose replacement function calls string.gsub, Include of a file that includes itself, a
// __tostring that formats itself): Lua stops such nesting at 200 levels with "C stack overflow",
// but each level of a function that builds text keeps a buffer of several kilobytes on the stack,
// and a host's audio thread may have too little stack for 200 of them (JACK's process thread of
// 512 KB ends at some 55 levels of string.gsub). So each such function, before it starts, asks
// how much stack the calling thread has left (ThreadStack) and stops with Lua's own "C stack
// overflow" when that is less than callBytes: what the function itself takes, and what Lua's own
// functions nested below it can take before Lua's limit stops them, so that the thread's stack is
// never reached.
//
// Threads: the thread that runs the script, inside its calls.

#include <cstddef>

struct lua_State;

namespace ScriptStackLimit
{
/** What Lua's own nesting can take below a function of the system: Lua's 200 levels of its own
    calls (pcall, coroutine.resume, a metamethod, table.sort's comparison: 300 to 700 bytes a level
    with Debian's Lua 5.2 on x86-64), or its parser at its 200 levels of syntax (up to 90 KB), with
    room to spare. */
constexpr std::size_t luaNestingBytes = 160u << 10;

/** What a function of the system takes itself at most before it calls Lua (a text buffer of 8 KB
    and its own frames). */
constexpr std::size_t ownBytes = 32u << 10;

/** The stack a script function needs left when it starts. */
constexpr std::size_t callBytes = luaNestingBytes + ownBytes;

/** Raises Lua's "C stack overflow" in L when the calling thread has less than callBytes of stack
    left. */
void check (lua_State* L);
} // namespace ScriptStackLimit
