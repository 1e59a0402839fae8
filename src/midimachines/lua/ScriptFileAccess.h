#pragma once

// The functions of a MIDI machine script's standard libraries that reach files, kept out of the
// audio callbacks: called from a render-thread callback they stop with "NAME is not run in an
// audio callback" (NAME as the script finds the function: "io.open", "file:read",
// "package.searchers[2]"; "a line iterator" for the iterators) and the advice to load files (or
// call them) at the top of the script or in OnStart, before they touch the file system. Elsewhere
// they are the sandbox's (LuaSandbox, ScriptChunkLoading) unchanged.
//  - loading: loadfile, dofile, require (which there still gives a module that is loaded
//    already), package.searchpath and the Lua file searcher (package.searchers[2]);
//  - io: open, lines, input, output, read, write, close, flush and tmpfile, and the methods of a
//    file (read, write, lines, seek, flush, close, setvbuf), and the line iterators that io.lines
//    and a file's lines give, which read the file at each call;
//  - os: remove, rename, tmpname and setlocale (which reads the system's locale files).
// What reaches no file stays as the sandbox has it (io.type, os.time, os.clock, os.date, os.getenv,
// ...; os.time of a date table reads no time zone file, ScriptLocalTime), and print writes to the
// script's console in a callback (ScriptFunctions).
// A file the garbage collector lets go of in an audio callback is not closed there (a close may
// write what the file holds back): it waits, alive, for closeWaitingFiles() on the message thread.
//
// Threads: set up inside a protected call of the interpreter being built (message thread); the
// functions run where the script calls them and ask the binding (LuaAPI::isOnRenderThread())
// where that is.

struct lua_State;
class LuaAPI;

namespace ScriptFileAccess
{
/** Replaces each function above (standard libraries already open) by its guarded stand-in. */
void keepOutOfAudioCallbacks (lua_State* L, LuaAPI& api);

/** Closes the files that wait (LuaAPI::noteFileWaitsToClose() said so). Message thread, inside a
    protected call. */
void closeWaitingFiles (lua_State* L);
} // namespace ScriptFileAccess
