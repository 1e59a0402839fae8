#pragma once

// The standard library functions whose work in C grows with their arguments, not with the Lua
// instructions a script runs: each is charged to the running call's budget
// (LuaInterpreter::spend()), as the instructions it would take about as long as, before it works
// or as it does; a call the budget cannot pay stops with the budget's error. A call the budget
// pays gives Lua's own results and errors (Lua's function does the work, in the stand-in's frame).
//  - table.sort: each comparison, the script's function or Lua's "<", a string's byte as a part of
//    one;
//  - table.insert and table.remove: each element they move along the list;
//  - table.concat: each element it joins;
//  - string.rep: each copy of the empty string with an empty separator (any other copy makes
//    bytes, which cost the budget as Lua allocates them);
//  - tonumber: each byte of a string it reads;
//  - table.unpack and string.byte: each value they put on the stack;
//  - coroutine.resume and the functions coroutine.wrap makes: what the coroutine may run before
//    its first count hook, paid before it runs (LuaInterpreter::prepareResume()).
// load charges the text it compiles (ScriptChunkLoading).
//
// collectgarbage: the collector never works in an audio callback (LuaInterpreter). There
// collectgarbage ("collect") and ("step", n) ask for the collection between blocks and return at
// once (0, and false: no cycle ended yet), "stop" and "restart" say whether the collector is to
// run between blocks and in calls off the audio thread, "isrunning" answers that, and a change of
// the collector's mode, which collects the whole heap at once, stops with "collectgarbage
// ('generational') is not run in an audio callback" (or 'incremental'). Off the audio thread it is
// Lua's own.
//
// Threads: set up inside a protected call of the interpreter being built (message thread); the
// functions run where the script calls them.

struct lua_State;
class LuaAPI;

namespace ScriptLibraryCosts
{
/** Puts the charged stand-ins over Lua's functions (standard libraries already open). */
void chargeLibraryWork (lua_State* L);

/** Puts collectgarbage's stand-in over Lua's; it asks `api` whether it runs in an audio
    callback. */
void keepCollectionsOutOfAudioCallbacks (lua_State* L, LuaAPI& api);

/** Charges `units` of work at `instructionsPerUnit` to the running call (at least one
    instruction when there is any work); raises the budget's error when that spends it. */
void charge (lua_State* L, double units, double instructionsPerUnit);
} // namespace ScriptLibraryCosts
