#pragma once

// string.find, string.match, string.gmatch and string.gsub for a MIDI machine script's
// interpreter, with the results and errors of Lua 5.2's own, but matched by ScriptPattern within
// the script's instruction budget: every step of a match is charged to the running call's budget
// (LuaInterpreter::spend()), so that a pattern that backtracks without end stops, with the
// budget's error, where Lua's own would hold the thread for good. A plain search (string.find
// with its fourth argument, or a pattern without magic characters) is charged a step for each byte
// it looks at, and a replacement string a step for each of its bytes. The matchers' working memory
// (ScriptPattern::Memory) is the interpreter's, made with it off Lua's heap: it neither takes room
// in the pool the render thread allocates from nor raises the heap size the collector paces
// itself by. A gmatch iterator keeps its search (its place in the subject, a few words) in a
// userdata of its own, made once by gmatch in the script's memory.
//
// Threads: inside the script's calls, under its script lock; each function raises its errors as
// Lua does (and keeps no object with a destructor alive across a call that can raise).

#include "midimachines/lua/ScriptPattern.h"

struct lua_State;

namespace ScriptStringMatching
{
/** Puts the four functions into the string table at the given stack index, over Lua's own; they
    match in `memory`, which outlives the interpreter's state. */
void replaceIn (lua_State* L, int stringTable, ScriptPattern::Memory& memory);
} // namespace ScriptStringMatching
