#pragma once

// How a MIDI machine script loads chunks: load, loadstring, loadfile, dofile and require, with
// Lua's own load (kept at set-up) called with what the sandbox changes:
//  - the mode is text only, whatever the script asks (Lua 5.2 does not verify precompiled code);
//  - a file is read as script files are read (ScriptText: a regular file of at most
//    ScriptText::maxFileBytes, never standard input, a pipe or a device), without a first line
//    that starts with "#" as Lua's loadfile skips it, and handed to load as a string named "@" and
//    the file's name; dofile runs what this loadfile gives;
//  - load and loadstring charge the running call's budget an instruction for each byte of text
//    they compile (a reader function's pieces as it answers them): a long text takes long to read
//    whatever it holds;
//  - require searches the preload table and Lua files along package.path only (no C modules), and
//    package.searchpath asks whether a name can be read without opening it, as an open of a named
//    pipe waits for a writer for ever. The names it makes are charged to the instruction budget
//    first, a step a byte.
// Results and messages are Lua 5.2's own, but for a file the sandbox does not read, which says why.
//
// Threads: set up inside a protected call of the interpreter being built (message thread); the
// functions run where the script calls them.

#include <juce_core/juce_core.h>

struct lua_State;

namespace ScriptChunkLoading
{
/** Sets load, loadstring, loadfile and dofile in the globals (at index globals), and
    package.searchpath and require's searchers in the package table (at index package). */
void install (lua_State* L, int globals, int package);

/** The file a script names, relative to the working folder; false (nothing made) when the bytes
    are not UTF-8 text: such a name reaches no file, and JUCE's strings must not be made from it. */
bool findScriptNamedFile (const char* bytes, juce::File& file);
} // namespace ScriptChunkLoading
