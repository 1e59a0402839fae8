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
//  - table.maxn: each key it passes (it walks them all), charged as it walks;
//  - table.unpack (also the global unpack, the same function) and string.byte: each value they put
//    on the stack;
//  - coroutine.resume and the functions coroutine.wrap makes: what the coroutine may run before
//    its first count hook, paid before it runs (LuaInterpreter::prepareResume()).
// A count or a position is read as Lua's function reads it (readWhole()): an int argument is the
// number made an integer by the library and then cut to its low 32 bits, so that -2^31 - 1 is
// 2^31 - 1 copies and 2^32 + 1 the first position, and NaN, an infinity or 2^53 read as 0 there;
// the charge is for the work that reading makes. load charges the text it compiles
// (ScriptChunkLoading).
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

#include <lua.hpp>

#include <optional>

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

/** How one of Lua's functions reads a whole number: as an int (luaL_checkint, luaL_optint: a
    count, a position in a list) or as a lua_Integer (luaL_checkinteger: a position in a string). */
enum class Whole
{
    intArgument,
    integerArgument
};

/** The argument at index as Lua's function reads it: `whenAbsent` when it is none or nil, nothing
    when it is no number (Lua's function then refuses it), else the library's own conversion to a
    lua_Integer, for an int argument cut to 32 bits as Lua's check cuts it. */
std::optional<lua_Integer> readWhole (lua_State* L, int index, Whole whole,
                                      std::optional<lua_Integer> whenAbsent = std::nullopt);
} // namespace ScriptLibraryCosts
