/*
 * Cuts messages to a buffer and raises Lua errors, with "%s" keeping percent signs in the text
 * literal.
 */
#include "midimachines/lua/LuaGuards.h"

#include <cstdio>
#include <cstdlib>

void LuaGuards::copyText (char* target, std::size_t size, const char* text) noexcept
{
    std::snprintf (target, size, "%s", text);
}

void LuaGuards::raise (lua_State* L, const char* text)
{
    luaL_error (L, "%s", text);
    std::abort(); // luaL_error does not return
}
