#pragma once

// A script's interpreter and the Lua library's own side by side, for tests that compare the
// sandbox's functions with Lua 5.2's call for call: an expression is evaluated in both, and its
// results (or its error) are shown as one text, the same way in both.

#include "midimachines/lua/LuaInterpreter.h"
#include "support/LuaScripts.h"

#include <lua.hpp>

#include <memory>
#include <string>

namespace fixtures
{
/** Turns a call's results (or its error) into one text; and gathered (s, p), every match of
    string.gmatch (s, p) with its first three values. Defined in both interpreters. */
inline const char* const luaShowResults =
    "function show (ok, ...)\n"
    "  if not ok then return 'error: ' .. tostring ((...)) end\n"
    "  local t = {}\n"
    "  for i = 1, select ('#', ...) do\n"
    "    local v = select (i, ...)\n"
    "    t[#t + 1] = type (v) == 'string' and string.format ('%q', v) or tostring (v)\n"
    "  end\n"
    "  return table.concat (t, ', ')\n"
    "end\n"
    "function gathered (s, p)\n"
    "  local t = {}\n"
    "  for a, b, c in string.gmatch (s, p) do t[#t + 1] = tostring (a) .. '/' .. tostring "
    "(b) .. '/' .. tostring (c) end\n"
    "  return table.concat (t, '|')\n"
    "end\n";

/** Runs `expression` as `show (pcall (function () return EXPRESSION end))` in L. */
inline std::string evaluateInLua (lua_State* L, const std::string& expression)
{
    const auto code = "return show (pcall (function () return " + expression + " end))";

    if (luaL_loadstring (L, code.c_str()) != LUA_OK || lua_pcall (L, 0, 1, 0) != LUA_OK)
    {
        std::string failure = "failed: ";
        failure += lua_tostring (L, -1) != nullptr ? lua_tostring (L, -1) : "?";
        lua_pop (L, 1);
        return failure;
    }

    std::string shown = lua_tostring (L, -1) != nullptr ? lua_tostring (L, -1) : "?";
    lua_pop (L, 1);
    return shown;
}

/** Lua's own standard libraries, and a script's interpreter, side by side. */
struct TwoInterpreters
{
    TwoInterpreters()
    {
        luaL_openlibs (reference.get());
        luaL_dostring (reference.get(), luaShowResults);
        const LuaInterpreter::MessageThreadCall budget (script);
        luaL_dostring (script.getState(), luaShowResults);
    }

    std::string ours (const std::string& expression)
    {
        const LuaInterpreter::MessageThreadCall budget (script);
        return evaluateInLua (script.getState(), expression);
    }

    std::string lua (const std::string& expression) { return evaluateInLua (reference.get(), expression); }

    /** ours() as in an audio block of the render thread: on a fresh block's budget. */
    std::string oursInABlock (const std::string& expression)
    {
        script.beginBlock();
        return evaluateInLua (script.getState(), expression);
    }

    /** Runs code in both (to set globals the expressions use); false when either fails. */
    bool define (const std::string& code)
    {
        const LuaInterpreter::MessageThreadCall budget (script);
        const bool defined = luaL_dostring (script.getState(), code.c_str()) == LUA_OK;
        return luaL_dostring (reference.get(), code.c_str()) == LUA_OK && defined;
    }

    std::unique_ptr<lua_State, void (*) (lua_State*)> reference { luaL_newstate(), lua_close };
    LuaInterpreter script { testLimits() };
};

/** The bytes as a Lua string literal that holds any byte ("\97\98"). */
inline std::string luaQuoted (const std::string& text)
{
    std::string result = "\"";
    for (const unsigned char c : text)
        result += "\\" + std::to_string ((int) c);
    return result + "\"";
}
} // namespace fixtures
