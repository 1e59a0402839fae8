/*
 * Turns a Lua error value into bytes: bytesOf() points at Lua's own string or formats into the
 * caller's buffer, describe() copies that whole, and keep() cuts what it is given to a fixed
 * buffer.
 */
#include "midimachines/lua/LuaErrorText.h"

#include "midimachines/lua/LuaGuards.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The result is valid only while Lua holds the string, or while `written` lives.
const char* LuaErrorText::bytesOf (lua_State* L, int index, WrittenValue& written, std::size_t& length) noexcept
{
    switch (lua_type (L, index))
    {
        case LUA_TSTRING:
            return lua_tolstring (L, index, &length);
        case LUA_TNUMBER:
            // As lua_tostring writes a number, without converting the value in place.
            std::snprintf (written.data(), written.size(), LUA_NUMBER_FMT, (double) lua_tonumber (L, index));
            break;
        default:
            std::snprintf (written.data(), written.size(), "(error object is a %s value)",
                           lua_typename (L, lua_type (L, index)));
            break;
    }

    length = std::strlen (written.data());
    return written.data();
}

std::string LuaErrorText::describe (lua_State* L, int index)
{
    WrittenValue written;
    std::size_t length = 0;
    const char* bytes = bytesOf (L, index, written, length);
    return std::string (bytes, length);
}

void LuaErrorText::keep (const ScriptErrorPlace::Place& place, const char* bytes, std::size_t length) noexcept
{
    // The place goes first and the bytes get the rest: a 20-byte place leaves them 1004 of 1024.
    const std::size_t placeKept = std::min (place.size(), maxBytes);
    const std::size_t kept = std::min (length, maxBytes - placeKept);
    std::memcpy (text.data(), place.data(), placeKept);
    std::memcpy (text.data() + placeKept, bytes, kept);
    text[placeKept + kept] = 0;
    // Counts what was cut too, so a reader of data() must cap it at maxBytes.
    wholeLength = place.size() + length;
}

void LuaErrorText::keepText (const char* own) noexcept
{
    LuaGuards::copyText (text.data(), text.size(), own);
    // Measured after the cut, unlike in keep().
    wholeLength = std::strlen (text.data());
}

void LuaErrorText::clear() noexcept
{
    wholeLength = 0;
    text[0] = 0;
}
