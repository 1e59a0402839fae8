#include "midimachines/lua/ScriptLibraryCosts.h"

#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptErrorPlace.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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
constexpr double valueInstructions = 4.0; // a value table.unpack or string.byte puts on the stack
constexpr double keyInstructions = 8.0;   // a key table.maxn passes (its walk, in lua_next)
constexpr long keysPerCharge = 1000;      // table.maxn charges as it walks, this many keys at a time

/** Runs Lua's function (upvalue 1) in this frame, so that its errors name the function and the
    script's line as they would had the script called it. */
int runOriginal (lua_State* L)
{
    return lua_tocfunction (L, lua_upvalueindex (1)) (L);
}

using ScriptLibraryCosts::readWhole;
using ScriptLibraryCosts::Whole;

/** The length of the table at index 1 as Lua's table functions read it (luaL_len, its __len
    included, as an int), or 0 when it is no table. */
lua_Integer lengthOfList (lua_State* L)
{
    return lua_type (L, 1) == LUA_TTABLE ? (lua_Integer) luaL_len (L, 1) : 0;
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
        const lua_Integer last = lengthOfList (L) + 1;
        const auto position = readWhole (L, 2, Whole::intArgument);

        if (position && *position >= 1 && *position <= last)
            ScriptLibraryCosts::charge (L, (double) (last - *position), moveInstructions);
    }

    return runOriginal (L);
}

/** table.remove (list [, pos]): removing at pos moves every element after it. */
int removeCharged (lua_State* L)
{
    const lua_Integer length = lengthOfList (L);
    const auto position = readWhole (L, 2, Whole::intArgument, length);

    if (position && *position >= 1 && *position <= length)
        ScriptLibraryCosts::charge (L, (double) (length - *position), moveInstructions);

    return runOriginal (L);
}

/** table.concat (list [, sep [, i [, j]]]): each element from i to j. */
int concatCharged (lua_State* L)
{
    if (lua_type (L, 1) == LUA_TTABLE)
    {
        const auto first = readWhole (L, 3, Whole::intArgument, 1);
        const auto last = lua_isnoneornil (L, 4) ? lengthOfList (L) : readWhole (L, 4, Whole::intArgument);

        if (first && last)
            ScriptLibraryCosts::charge (L, (double) (*last - *first + 1), joinInstructions);
    }

    return runOriginal (L);
}

/** string.rep (s, n [, sep]): each of the n copies of an empty string with an empty separator.
    Any other copy makes bytes, which are charged as Lua allocates them. */
int repCharged (lua_State* L)
{
    const bool empty = lua_type (L, 1) == LUA_TSTRING && lua_rawlen (L, 1) == 0
                       && (lua_isnoneornil (L, 3) || (lua_type (L, 3) == LUA_TSTRING && lua_rawlen (L, 3) == 0));

    if (const auto copies = readWhole (L, 2, Whole::intArgument); copies && empty)
        ScriptLibraryCosts::charge (L, (double) *copies, copyInstructions);

    return runOriginal (L);
}

/** tonumber (e [, base]): each byte of a string. */
int toNumberCharged (lua_State* L)
{
    if (lua_type (L, 1) == LUA_TSTRING)
        ScriptLibraryCosts::charge (L, (double) lua_rawlen (L, 1), readByteInstructions);

    return runOriginal (L);
}

/** table.unpack (list [, i [, j]]): each value it puts on the stack. Lua counts them as an int,
    and refuses a range of more, or one its stack cannot take, with "too many results to unpack"
    before any value is put there: such a range costs nothing, and the error is Lua's. */
int unpackCharged (lua_State* L)
{
    const auto first = readWhole (L, 2, Whole::intArgument, 1);
    const auto last = lua_isnoneornil (L, 3) ? lengthOfList (L) : readWhole (L, 3, Whole::intArgument);

    if (first && last && *first <= *last)
    {
        const lua_Integer values = *last - *first + 1;

        if (values <= (lua_Integer) std::numeric_limits<int>::max() && LuaInterpreter::stackCanHold (L, (int) values))
            ScriptLibraryCosts::charge (L, (double) values, valueInstructions);
    }

    return runOriginal (L);
}

/** string.byte (s [, i [, j]]): each byte it puts on the stack, as Lua counts them from i to j. */
int byteCharged (lua_State* L)
{
    if (lua_type (L, 1) == LUA_TSTRING || lua_type (L, 1) == LUA_TNUMBER)
    {
        // A negative position counts from the end; one before the start is 0.
        const auto length = (lua_Integer) lua_rawlen (L, 1);
        const auto position = [length] (lua_Integer at) {
            return at >= 0 ? at : std::max<lua_Integer> (0, length + at + 1);
        };
        const auto given = readWhole (L, 2, Whole::integerArgument, 1);
        const auto first = given ? std::optional<lua_Integer> (position (*given)) : std::nullopt;
        const auto to = first ? readWhole (L, 3, Whole::integerArgument, *first) : std::nullopt;

        if (first && to)
            ScriptLibraryCosts::charge (
                L, (double) (std::min (length, position (*to)) - std::max<lua_Integer> (1, *first) + 1),
                valueInstructions);
    }

    return runOriginal (L);
}

/** table.maxn (list): the largest positive number key (0 when there is none), which only a walk
    over every key finds; the keys are charged as they are passed, so that a walk the budget cannot
    pay for stops there. */
int maxnCharged (lua_State* L)
{
    luaL_checktype (L, 1, LUA_TTABLE);
    lua_Number largest = 0;
    long passed = 0;

    for (lua_pushnil (L); lua_next (L, 1) != 0; lua_pop (L, 1))
    {
        if (++passed == keysPerCharge)
        {
            ScriptLibraryCosts::charge (L, (double) passed, keyInstructions);
            passed = 0;
        }

        if (lua_type (L, -2) == LUA_TNUMBER && lua_tonumber (L, -2) > largest)
            largest = lua_tonumber (L, -2);
    }

    ScriptLibraryCosts::charge (L, (double) passed, keyInstructions);
    lua_pushnumber (L, largest);
    return 1;
}

//==============================================================================
/** coroutine.resume (co, ...): the coroutine's count renewed and paid in advance
    (LuaInterpreter::prepareResume()), then Lua's resume. */
int resumeCharged (lua_State* L)
{
    if (lua_type (L, 1) == LUA_TTHREAD)
        LuaInterpreter::prepareResume (L, lua_tothread (L, 1));

    return runOriginal (L);
}

/** The function coroutine.wrap gives: its coroutine is upvalue 1, Lua's function for it upvalue 2.
    An error of the coroutine's is raised again placed as Lua places it (the caller's line first),
    but one of Lua's own without a place (a refused memory request, "C stack overflow") gets the
    coroutine's line first, where it arose, which its failed stack still shows. */
int resumeWrapped (lua_State* L)
{
    lua_State* co = lua_tothread (L, lua_upvalueindex (1));
    LuaInterpreter::prepareResume (L, co);
    lua_pushvalue (L, lua_upvalueindex (2));
    lua_insert (L, 1);

    if (lua_pcall (L, lua_gettop (L) - 1, LUA_MULTRET, 0) == LUA_OK)
        return lua_gettop (L);

    if (lua_type (L, -1) == LUA_TSTRING)
    {
        std::size_t length = 0;
        const char* text = lua_tolstring (L, -1, &length);
        luaL_where (L, 1);

        if (ScriptErrorPlace::isPlaceless (text, length))
        {
            ScriptErrorPlace::Place place;
            place.find (co, 0);
            lua_pushlstring (L, place.data(), place.size());
            lua_concat (L, 2);
        }

        lua_insert (L, -2);
        lua_concat (L, 2);
    }

    return lua_error (L);
}

/** coroutine.wrap (f): Lua's wrap, whose function resumes through resumeWrapped(). */
int wrapCharged (lua_State* L)
{
    runOriginal (L);
    lua_getupvalue (L, -1, 1); // the coroutine
    lua_insert (L, -2);
    lua_pushcclosure (L, resumeWrapped, 2);
    return 1;
}

void chargeField (lua_State* L, int table, const char* name, lua_CFunction standIn)
{
    lua_getfield (L, table, name);
    lua_pushcclosure (L, standIn, 1);
    lua_setfield (L, table, name);
}

//==============================================================================
/** collectgarbage ([opt [, arg]]): Lua's (upvalue 1), but the collector's running is the
    interpreter's to decide (LuaInterpreter::setCollectorWanted(): Lua's collector rests in audio
    callbacks), and in an audio callback (the binding is upvalue 2) a collection or a step is asked
    of the work between blocks and returns at once, and a change of the collector's mode, which
    collects the whole heap at once, is refused. */
int collectOutsideAudioCallbacks (lua_State* L)
{
    auto& api = *static_cast<LuaAPI*> (lua_touserdata (L, lua_upvalueindex (2)));

    if (lua_type (L, 1) == LUA_TNUMBER)
        return runOriginal (L);

    auto& interpreter = api.getInterpreterForScript();
    const bool inCallback = api.isOnRenderThread();
    const char* option = luaL_optstring (L, 1, "collect");
    const auto is = [option] (const char* name) { return std::strcmp (option, name) == 0; };

    if (is ("stop") || is ("restart"))
    {
        interpreter.setCollectorWanted (is ("restart"));

        if (! inCallback)
            return runOriginal (L);

        lua_pushinteger (L, 0);
        return 1;
    }

    if (is ("isrunning"))
    {
        lua_pushboolean (L, interpreter.isCollectorWanted() ? 1 : 0);
        return 1;
    }

    if (is ("generational") || is ("incremental"))
    {
        if (inCallback)
            return luaL_error (
                L, "collectgarbage ('%s') is not run in an audio callback: call it at the top of the script", option);

        interpreter.setGenerational (is ("generational"));
        return runOriginal (L);
    }

    if (inCallback && is ("collect"))
    {
        interpreter.requestCollection();
        lua_pushinteger (L, 0);
        return 1;
    }

    if (inCallback && is ("step"))
    {
        // A step of n kilobytes, between blocks.
        interpreter.requestSteps (
            (double) std::max<lua_Integer> (1, readWhole (L, 2, Whole::intArgument, 0).value_or (0)));
        lua_pushboolean (L, 0);
        return 1;
    }

    return runOriginal (L);
}
} // namespace

std::optional<lua_Integer> ScriptLibraryCosts::readWhole (lua_State* L, int index, Whole whole,
                                                          std::optional<lua_Integer> whenAbsent)
{
    if (lua_isnoneornil (L, index))
        return whenAbsent;

    // The library's own conversion, which its functions' argument checks make too.
    int isNumber = 0;
    const lua_Integer value = lua_tointegerx (L, index, &isNumber);

    if (isNumber == 0)
        return std::nullopt;

    if (whole == Whole::integerArgument)
        return value;

    // An int argument keeps the integer's low 32 bits, as the cast in Lua's own check does.
    return (lua_Integer) (std::int32_t) (std::uint32_t) (std::uint64_t) value;
}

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

    chargeField (L, table, "unpack", unpackCharged);

    // Lua 5.2 built with its compatibility functions also has table.maxn, and the global unpack,
    // the same function as table.unpack.
    lua_getfield (L, table, "maxn");
    if (! lua_isnil (L, -1))
    {
        lua_pushcfunction (L, maxnCharged);
        lua_setfield (L, table, "maxn");
    }
    lua_pop (L, 1);

    lua_getglobal (L, "unpack");
    if (! lua_isnil (L, -1))
    {
        lua_getfield (L, table, "unpack");
        lua_setglobal (L, "unpack");
    }
    lua_pop (L, 1);

    lua_getglobal (L, "string");
    chargeField (L, lua_gettop (L), "rep", repCharged);
    chargeField (L, lua_gettop (L), "byte", byteCharged);

    lua_getglobal (L, "coroutine");
    chargeField (L, lua_gettop (L), "resume", resumeCharged);
    chargeField (L, lua_gettop (L), "wrap", wrapCharged);

    lua_pushglobaltable (L);
    chargeField (L, lua_gettop (L), "tonumber", toNumberCharged);

    lua_settop (L, top);
}

void ScriptLibraryCosts::keepCollectionsOutOfAudioCallbacks (lua_State* L, LuaAPI& api)
{
    lua_getglobal (L, "collectgarbage");
    lua_pushlightuserdata (L, &api);
    lua_pushcclosure (L, collectOutsideAudioCallbacks, 2);
    lua_setglobal (L, "collectgarbage");
}
