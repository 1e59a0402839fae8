// libFuzzer target for a script's string matching, against Lua 5.2's own: the input is a function
// (its first byte: string.find, plain string.find, string.match, string.gsub or string.gmatch), a
// subject, a pattern and a replacement (the rest, split at the bytes 0x01), and a start position
// (the first byte's high bits). The call is made in a script's interpreter (ScriptStringMatching,
// within the interpreter's budget) and with the Lua library's string functions in a plain Lua
// state, and the two must give the same results, or the same error message.
//
// A call the budget stops in the script's interpreter is not made with Lua's own, which could
// backtrack for ever. Every other result is compared, "pattern too complex" included: both
// matchers nest alike, to Lua's limit.
//
// Build and run with the harness: scripts/fuzz.sh --target script-pattern [--seconds N].

#include "FuzzRequire.h"
#include "midimachines/lua/LuaInterpreter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
enum class Function
{
    find,
    plainFind,
    match,
    gsub,
    gmatch,
    count
};

struct Call
{
    Function function;
    std::string subject, pattern, replacement;
    lua_Integer start;
};

Call readCall (const uint8_t* data, size_t size)
{
    Call call { Function::find, {}, {}, {}, 1 };

    if (size == 0)
        return call;

    call.function = (Function) (data[0] % (int) Function::count);
    call.start = (lua_Integer) (data[0] / (int) Function::count) - 20;

    std::string* part[] = { &call.subject, &call.pattern, &call.replacement };
    size_t which = 0;

    for (size_t i = 1; i < size; ++i)
    {
        if (data[i] == 0x01 && which < 2)
            ++which;
        else
            part[which]->push_back ((char) data[i]);
    }

    return call;
}

/** The call's results as text: each value's type and bytes, or the error message. */
std::string callIn (lua_State* L, const Call& call)
{
    const int base = lua_gettop (L);
    lua_getglobal (L, "string");
    const char* name = call.function == Function::match    ? "match"
                       : call.function == Function::gsub   ? "gsub"
                       : call.function == Function::gmatch ? "gmatch"
                                                           : "find";
    lua_getfield (L, -1, name);
    lua_pushlstring (L, call.subject.data(), call.subject.size());
    lua_pushlstring (L, call.pattern.data(), call.pattern.size());
    int arguments = 2;

    if (call.function == Function::gsub)
    {
        lua_pushlstring (L, call.replacement.data(), call.replacement.size());
        ++arguments;
    }
    else if (call.function != Function::gmatch)
    {
        lua_pushinteger (L, call.start);
        ++arguments;

        if (call.function == Function::plainFind)
        {
            lua_pushboolean (L, 1);
            ++arguments;
        }
    }

    std::string shown;
    int status = lua_pcall (L, arguments, LUA_MULTRET, 0);

    // gmatch: the iterator, called until it ends (a few times at most).
    if (status == LUA_OK && call.function == Function::gmatch)
    {
        const int iterator = lua_gettop (L);

        for (int round = 0; round < 8 && status == LUA_OK && lua_checkstack (L, 40); ++round)
        {
            lua_pushvalue (L, iterator);
            const int top = lua_gettop (L) - 1;
            status = lua_pcall (L, 0, LUA_MULTRET, 0);

            if (status == LUA_OK && lua_gettop (L) == top)
                break;
        }
    }

    if (status != LUA_OK)
    {
        shown = std::string ("error: ") + (lua_tostring (L, -1) != nullptr ? lua_tostring (L, -1) : "");
    }
    else
    {
        for (int i = base + 2; i <= lua_gettop (L); ++i)
        {
            shown += lua_typename (L, lua_type (L, i));
            shown += ':';

            if (lua_type (L, i) == LUA_TSTRING || lua_type (L, i) == LUA_TNUMBER)
            {
                size_t length = 0;
                const char* bytes = lua_tolstring (L, i, &length);
                shown.append (bytes, length);
            }

            shown += '\n';
        }
    }

    lua_settop (L, base);
    return shown;
}

bool says (const std::string& shown, const char* words)
{
    return shown.rfind ("error: ", 0) == 0 && shown.find (words) != std::string::npos;
}

LuaLimits fuzzLimits()
{
    LuaLimits limits;
    limits.memoryBytes = 16u << 20;
    limits.callInstructions = 2000000;
    return limits;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static LuaInterpreter script (fuzzLimits());
    static lua_State* reference = [] {
        lua_State* L = luaL_newstate();
        luaL_openlibs (L);
        return L;
    }();

    require (script.isOpen() && reference != nullptr);
    const auto call = readCall (data, size);
    std::string ours;

    {
        const LuaInterpreter::MessageThreadCall budget (script);
        ours = callIn (script.getState(), call);
    }

    if (says (ours, "stopped: the script ran longer than"))
        return 0;

    const auto luas = callIn (reference, call);

    if (ours != luas)
    {
        std::fprintf (stderr, "script-pattern-fuzz: the results differ\n  ours: %s\n  Lua's: %s\n", ours.c_str(),
                      luas.c_str());
        require (false);
    }

    return 0;
}
