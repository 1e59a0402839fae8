#include "midimachines/lua/ScriptLibraryCosts.h"

#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/LuaInterpreter.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// What a unit of each function's work costs, in instructions of the script's that take about as
// long (measured by bench/midimachines/ScriptLibraryCallsBench.cpp).
constexpr long comparisonInstructions = 12;
constexpr std::size_t comparedBytesPerInstruction = 16; // two strings compared, the shorter one's bytes
constexpr double moveInstructions = 6.0;
constexpr double joinInstructions = 12.0;
constexpr double copyInstructions = 1.0;
constexpr double readByteInstructions = 1.0;

/** Runs Lua's function (upvalue 1) in this frame, so that its errors name the function and the
    script's line as they would had the script called it. */
int runOriginal (lua_State* L)
{
    return lua_tocfunction (L, lua_upvalueindex (1)) (L);
}

/** The number at index (a string that reads as one included, as Lua's functions take it), or
    `otherwise` when there is none there (Lua's function then refuses a value that is no number). */
double numberOr (lua_State* L, int index, double otherwise)
{
    return lua_isnumber (L, index) ? (double) lua_tonumber (L, index) : otherwise;
}

/** The length of the table at index 1 as Lua's table functions read it (its __len included), or
    0 when it is no table. */
double lengthOfList (lua_State* L)
{
    return lua_type (L, 1) == LUA_TTABLE ? (double) luaL_len (L, 1) : 0.0;
}

//==============================================================================
/** The comparison table.sort is given in place of the script's: charges one comparison, then
    asks the script's function (upvalue 1) or, without one, Lua's "<". */
int chargedComparison (lua_State* L)
{
    long instructions = comparisonInstructions;

    if (lua_type (L, 1) == LUA_TSTRING && lua_type (L, 2) == LUA_TSTRING)
        instructions += (long) (std::min (lua_rawlen (L, 1), lua_rawlen (L, 2)) / comparedBytesPerInstruction);

    LuaInterpreter::spend (L, instructions);

    if (lua_isnil (L, lua_upvalueindex (1)))
    {
        lua_pushboolean (L, lua_compare (L, 1, 2, LUA_OPLT));
        return 1;
    }

    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, 2, 1);
    return 1;
}

/** table.sort (list [, comp]): the arguments are checked as Lua checks them, then Lua's sort runs
    with the charged comparison: around the script's function, or Lua's "<" (upvalue 2, made once,
    so that a sort without a function of its own allocates nothing). */
int sortCharged (lua_State* L)
{
    luaL_checktype (L, 1, LUA_TTABLE);
    lua_settop (L, 2);

    if (lua_isnil (L, 2))
    {
        lua_pushvalue (L, lua_upvalueindex (2));
    }
    else
    {
        luaL_checktype (L, 2, LUA_TFUNCTION);
        lua_pushvalue (L, 2);
        lua_pushcclosure (L, chargedComparison, 1);
    }

    lua_replace (L, 2);
    return runOriginal (L);
}

/** table.insert (list, [pos,] value): inserting at pos moves every element from pos on. */
int insertCharged (lua_State* L)
{
    if (lua_gettop (L) == 3)
    {
        const double last = lengthOfList (L) + 1.0;
        const double position = numberOr (L, 2, 0.0);

        if (position >= 1.0 && position <= last)
            ScriptLibraryCosts::charge (L, last - position, moveInstructions);
    }

    return runOriginal (L);
}

/** table.remove (list [, pos]): removing at pos moves every element after it. */
int removeCharged (lua_State* L)
{
    const double length = lengthOfList (L);
    const double position = numberOr (L, 2, length);

    if (position >= 1.0 && position <= length)
        ScriptLibraryCosts::charge (L, length - position, moveInstructions);

    return runOriginal (L);
}

/** table.concat (list [, sep [, i [, j]]]): each element from i to j. */
int concatCharged (lua_State* L)
{
    if (lua_type (L, 1) == LUA_TTABLE)
    {
        const double first = numberOr (L, 3, 1.0);
        const double last = lua_isnoneornil (L, 4) ? lengthOfList (L) : numberOr (L, 4, 0.0);
        ScriptLibraryCosts::charge (L, last - first + 1.0, joinInstructions);
    }

    return runOriginal (L);
}

/** string.rep (s, n [, sep]): each of the n copies of an empty string with an empty separator.
    Any other copy makes bytes, which are charged as Lua allocates them. */
int repCharged (lua_State* L)
{
    const bool empty = lua_type (L, 1) == LUA_TSTRING && lua_rawlen (L, 1) == 0
                       && (lua_isnoneornil (L, 3) || (lua_type (L, 3) == LUA_TSTRING && lua_rawlen (L, 3) == 0));

    if (empty)
        ScriptLibraryCosts::charge (L, numberOr (L, 2, 0.0), copyInstructions);

    return runOriginal (L);
}

/** tonumber (e [, base]): each byte of a string. */
int toNumberCharged (lua_State* L)
{
    if (lua_type (L, 1) == LUA_TSTRING)
        ScriptLibraryCosts::charge (L, (double) lua_rawlen (L, 1), readByteInstructions);

    return runOriginal (L);
}

void chargeField (lua_State* L, int table, const char* name, lua_CFunction standIn)
{
    lua_getfield (L, table, name);
    lua_pushcclosure (L, standIn, 1);
    lua_setfield (L, table, name);
}

//==============================================================================
/** A step of the collector at its own pace (Lua's default step multiplier), and what it costs. */
constexpr int stepMultiplier = 200;
constexpr long stepInstructions = 30;

/** Runs the collector in its smallest steps, each charged to the budget, until `cycles` of its
    cycles end or `steps` steps are done (0: no limit); answers whether a cycle ended. The script's
    step multiplier is put back before the budget's error is raised. */
bool collectInSteps (lua_State* L, int cycles, double steps)
{
    const int scriptMultiplier = lua_gc (L, LUA_GCSETSTEPMUL, stepMultiplier);
    bool ended = false;

    for (double step = 0.0; cycles > 0 && (steps <= 0.0 || step < steps); ++step)
    {
        if (LuaInterpreter::budgetLeft (L) <= stepInstructions)
            lua_gc (L, LUA_GCSETSTEPMUL, scriptMultiplier);

        LuaInterpreter::spend (L, stepInstructions);

        if (lua_gc (L, LUA_GCSTEP, 0) != 0)
        {
            ended = true;
            --cycles;
        }
    }

    lua_gc (L, LUA_GCSETSTEPMUL, scriptMultiplier);
    return ended;
}

/** collectgarbage ([opt [, arg]]): Lua's (upvalue 1), but in an audio callback (the binding is
    upvalue 2) a collection runs in charged steps (collectInSteps()), and a change of the
    collector's mode, which collects the whole heap at once, is refused. */
int collectWithinTheBudget (lua_State* L)
{
    const auto& api = *static_cast<const LuaAPI*> (lua_touserdata (L, lua_upvalueindex (2)));

    if (! api.isOnRenderThread() || lua_type (L, 1) == LUA_TNUMBER)
        return runOriginal (L);

    const char* option = luaL_optstring (L, 1, "collect");

    if (std::strcmp (option, "collect") == 0)
    {
        // The cycle under way may have marked what is garbage now: the next one finds all of it.
        collectInSteps (L, 2, 0.0);
        lua_pushinteger (L, 0);
        return 1;
    }

    if (std::strcmp (option, "step") == 0)
    {
        // A step of n kilobytes as n of the smallest steps.
        lua_pushboolean (L, collectInSteps (L, 1, std::max (1.0, numberOr (L, 2, 0.0))));
        return 1;
    }

    if (std::strcmp (option, "generational") == 0 || std::strcmp (option, "incremental") == 0)
        return luaL_error (L, "collectgarbage ('%s') is not run in an audio callback: call it at the top of the script",
                           option);

    return runOriginal (L);
}
} // namespace

void ScriptLibraryCosts::charge (lua_State* L, double units, double instructionsPerUnit)
{
    if (! (units > 0.0))
        return;

    // Never more than the budget holds: a charge that spends it raises its error.
    const double instructions = std::max (1.0, std::ceil (units * instructionsPerUnit));
    const double most = (double) LuaInterpreter::budgetLeft (L) + 1.0;
    LuaInterpreter::spend (L, (long) std::min (instructions, most));
}

void ScriptLibraryCosts::chargeLibraryWork (lua_State* L)
{
    const int top = lua_gettop (L);

    lua_getglobal (L, "table");
    const int table = lua_gettop (L);
    lua_getfield (L, table, "sort");
    lua_pushnil (L);
    lua_pushcclosure (L, chargedComparison, 1);
    lua_pushcclosure (L, sortCharged, 2);
    lua_setfield (L, table, "sort");
    chargeField (L, table, "insert", insertCharged);
    chargeField (L, table, "remove", removeCharged);
    chargeField (L, table, "concat", concatCharged);

    lua_getglobal (L, "string");
    chargeField (L, lua_gettop (L), "rep", repCharged);

    lua_pushglobaltable (L);
    chargeField (L, lua_gettop (L), "tonumber", toNumberCharged);

    lua_settop (L, top);
}

void ScriptLibraryCosts::chargeCollectionsInAudioCallbacks (lua_State* L, LuaAPI& api)
{
    lua_getglobal (L, "collectgarbage");
    lua_pushlightuserdata (L, &api);
    lua_pushcclosure (L, collectWithinTheBudget, 2);
    lua_setglobal (L, "collectgarbage");
}
