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
//  - tonumber: each byte of a string it reads.
// load charges the text it compiles (ScriptChunkLoading).
//
// In an audio callback collectgarbage ("collect") and ("step", n) run the collector in its
// smallest steps, at its own pace whatever step multiplier the script set, each step charged to
// the block's budget: a collection of a heap the budget cannot pay for stops with the budget's
// error, part done, where a whole collection at once would take as long as the heap is large. A
// change of the collector's mode, which collects the whole heap at once, stops with
// "collectgarbage ('generational') is not run in an audio callback" (or 'incremental').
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
void chargeCollectionsInAudioCallbacks (lua_State* L, LuaAPI& api);

/** Charges `units` of work at `instructionsPerUnit` to the running call (at least one
    instruction when there is any work); raises the budget's error when that spends it. */
void charge (lua_State* L, double units, double instructionsPerUnit);
} // namespace ScriptLibraryCosts
