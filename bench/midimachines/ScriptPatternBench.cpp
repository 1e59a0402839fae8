// Cost of a script's string matching (ScriptStringMatching, ScriptPattern) against Lua 5.2's own
// string functions: each case is a Lua loop of calls, run in a script's interpreter and in a
// plain Lua state with the library's own functions, on the same subjects and patterns. Counters:
// "us_per_call" (wall time of one call in the script's interpreter) and "vsLua", the time of a
// call as a ratio to Lua's own (1 is as fast as Lua's; the budget's counting makes ours dearer).
//
// Cases: idioms (trim, key = value, words replaced and iterated, a set repeated to the end, a
// literal found in a longer text, the same as plain text), backtracking of a few repeats, balanced
// pairs, a capture matched again, and a pattern of 300 items (beyond one table of items).

#include "midimachines/lua/LuaInterpreter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
constexpr int callsPerLoop = 200;

struct Case
{
    const char* name;
    const char* call; // one call, in a loop body
};

// The subjects every case may use, made once in both interpreters.
const char* const subjects = "words = string.rep ('the quick brown fox jumps over the lazy dog ', 8)\n"
                             "identifier = string.rep ('a_1', 30) .. ' x'\n"
                             "long = string.rep ('abcdefg ', 125) .. 'needle'\n"
                             "as = string.rep ('a', 20)\n"
                             "nested = string.rep ('(', 30) .. string.rep (')', 30)\n"
                             "doubled = string.rep ('ab', 20) .. 'ab'\n"
                             "manyWords = string.rep ('ab ', 100)\n"
                             "manyItems = string.rep ('%f[%w]%w+ ', 100)\n";

const Case cases[] = {
    { "Trim", "string.match ('   trim me   ', '^%s*(.-)%s*$')" },
    { "KeyValue", "string.match ('key = value', '(%w+)%s*=%s*(%w+)')" },
    { "GsubWords", "string.gsub (words, '%w+', '<%0>')" },
    { "GmatchWords", "for w in string.gmatch (words, '%a+') do end" },
    { "SetToTheEnd", "string.find (identifier, '[%w_]+$')" },
    { "Literal", "string.find (long, 'needle')" },
    { "PlainLiteral", "string.find (long, 'needle', 1, true)" },
    { "Backtracking", "string.find (as, 'a*a*a*b')" },
    { "Balanced", "string.find (nested, '%b()')" },
    { "BackReference", "string.find (doubled, '(ab)%1$')" },
    { "ThreeHundredItems", "string.find (manyWords, manyItems)" },
};

double nanosecondsOfLoop (lua_State* L, int loop)
{
    lua_rawgeti (L, LUA_REGISTRYINDEX, loop);
    const auto start = std::chrono::steady_clock::now();

    if (lua_pcall (L, 0, 0, 0) != LUA_OK)
    {
        const char* message = lua_tostring (L, -1);
        throw std::runtime_error (message != nullptr ? message : "?");
    }

    return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
}

/** The loop of callsPerLoop calls of a case, compiled in L and kept in its registry. */
int compileLoop (lua_State* L, const Case& benchCase)
{
    const auto code = std::string ("for i = 1, ") + std::to_string (callsPerLoop) + " do " + benchCase.call + " end";

    if (luaL_dostring (L, subjects) != LUA_OK || luaL_loadstring (L, code.c_str()) != LUA_OK)
        throw std::runtime_error (lua_tostring (L, -1));

    return luaL_ref (L, LUA_REGISTRYINDEX);
}

void matchCase (benchmark::State& state, const Case& benchCase)
{
    LuaInterpreter script;
    std::unique_ptr<lua_State, void (*) (lua_State*)> reference (luaL_newstate(), lua_close);
    luaL_openlibs (reference.get());

    int ourLoop = 0;
    {
        const LuaInterpreter::MessageThreadCall budget (script);
        ourLoop = compileLoop (script.getState(), benchCase);
    }
    const int luaLoop = compileLoop (reference.get(), benchCase);

    double ours = 0.0, luas = 0.0;

    for (auto _ : state)
    {
        try
        {
            const LuaInterpreter::MessageThreadCall budget (script);
            ours += nanosecondsOfLoop (script.getState(), ourLoop);
            luas += nanosecondsOfLoop (reference.get(), luaLoop);
        }
        catch (const std::exception& failure)
        {
            state.SkipWithError (failure.what());
            break;
        }
    }

    const double calls = (double) state.iterations() * callsPerLoop;
    state.counters["us_per_call"] = ours / calls / 1000.0;
    state.counters["vsLua"] = luas > 0.0 ? ours / luas : 0.0;
}

const bool registered = [] {
    for (const auto& benchCase : cases)
        benchmark::RegisterBenchmark ((std::string ("ScriptPattern/") + benchCase.name).c_str(), matchCase, benchCase)
            ->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
