#pragma once

// How deep a MIDI machine script may nest the system's C functions on the thread that runs it. A
// script can make them call each other without end through its own functions (a string.gsub
// whose replacement function calls string.gsub, Include of a file that includes itself, a
// __tostring that formats itself): Lua stops such nesting at 200 levels with "C stack overflow",
// but each level of a function that builds text keeps a buffer of several kilobytes on the stack,
// and a host's audio thread may have too little stack for 200 of them (JACK's process thread of
// 512 KB ends at some 55 levels of Lua's own string.gsub). So each such function, before it
// starts, asks how much stack its call has left (Floor) and stops with Lua's own "C stack
// overflow", placed at the script's line, when that is less than callBytes: what the function
// itself takes, and what Lua's own functions nested below it can take before Lua's limit stops
// them, so that the end of the stack is never reached.
//
// How much is left: on an audio thread, where asking the system where the stack ends would take a
// system call and the heap (ThreadStack), a callback may take audioCallBytes below where it
// entered the script (AudioCall); on any other thread (loading the script, OnStart, file
// callbacks), the stack to its end, which the system is asked for once per thread.
//
// Threads: the thread that runs the script, inside its calls, under the script lock.

#include <cstddef>
#include <cstdint>
#include <thread>

struct lua_State;

namespace ScriptStackLimit
{
/** What Lua's own nesting can take below a function of the system: Lua's 200 levels of its own
    calls (a chain of pcall or xpcall takes up to 150 KB, table.sort's comparisons and __tostring
    less, with Debian's Lua 5.2 on x86-64), or its parser at its 200 levels of syntax (some 60 KB),
    with room to spare. */
constexpr std::size_t luaNestingBytes = 160u << 10;

/** What a function of the system takes itself at most before it calls Lua (a text buffer of 8 KB
    and its own frames). */
constexpr std::size_t ownBytes = 32u << 10;

/** The stack a script function needs left when it starts. */
constexpr std::size_t callBytes = luaNestingBytes + ownBytes;

/** What a callback on an audio thread may take of the thread's stack below where it entered the
    script: one function of the system and all of Lua's nesting below it (callBytes), with room for
    the script's own nesting through the system's functions above them. With the frames of the host
    and of the plug-in above the callback it fits a thread of 256 KB (JACK's process thread has
    512 KB). */
constexpr std::size_t audioCallBytes = callBytes + (32u << 10);

/** How deep the calls of one interpreter may take the stack of the thread that runs them. Each
    interpreter keeps one (LuaInterpreter); the scopes below set it. */
class Floor
{
public:
    /** The bytes the running call may still take below the caller: down to the floor of the audio
        call that runs (AudioCall); outside one, to the end of the calling thread's stack, which
        the system is asked for the first time a thread asks and kept while the same thread asks.
        The largest size_t when that end is not known. */
    std::size_t bytesLeft() noexcept;

private:
    friend class AudioCall;

    std::uintptr_t audioFloor = 0; // while an audio call runs; 0 outside one
    std::thread::id readThread;    // the thread whose end was read
    std::uintptr_t readFloor = 0;
};

/** For its lifetime, the interpreter's calls run on an audio thread, from here: they may take
    audioCallBytes of the stack below the caller, and the system is not asked where the stack ends.
    An AudioCall made inside another (on the same thread) keeps the outer one's floor. */
class AudioCall
{
public:
    explicit AudioCall (Floor& floor) noexcept;
    ~AudioCall();

    AudioCall (const AudioCall&) = delete;
    AudioCall& operator= (const AudioCall&) = delete;

private:
    Floor& floor;
    std::uintptr_t outerFloor;
};

/** Raises Lua's "C stack overflow" in L, placed at the script's line, when the running call has
    less than callBytes of stack left (the interpreter's Floor). */
void check (lua_State* L);
} // namespace ScriptStackLimit
