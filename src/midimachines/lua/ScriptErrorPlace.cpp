#include "midimachines/lua/ScriptErrorPlace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
/** Lua's own texts for a refused memory request and for nesting past its limit. */
constexpr const char* placelessTexts[] = { "not enough memory", "C stack overflow" };

/** How far out find() looks: past the deepest nesting of C functions a script makes between its
    own lines (a pcall of a method that sorts with a comparison that formats). */
constexpr int deepestLevel = 32;
} // namespace

bool ScriptErrorPlace::isPlaceless (const char* message, std::size_t length) noexcept
{
    for (const char* text : placelessTexts)
        if (const auto size = std::strlen (text); length >= size && std::memcmp (message, text, size) == 0)
            return true;

    return false;
}

bool ScriptErrorPlace::isMemoryError (const char* message, std::size_t length) noexcept
{
    const auto size = std::strlen (placelessTexts[0]);
    return length >= size && std::memcmp (message, placelessTexts[0], size) == 0;
}

void ScriptErrorPlace::Place::find (lua_State* L, int level) noexcept
{
    length = 0;
    lua_Debug frame;

    for (int i = level; i < level + deepestLevel && lua_getstack (L, i, &frame) != 0; ++i)
    {
        // "S" and "l" read the function's source and line where they are: nothing is pushed.
        if (lua_getinfo (L, "Sl", &frame) != 0 && frame.currentline > 0)
        {
            const int written = std::snprintf (text.data(), text.size(), "%s:%d: ", frame.short_src, frame.currentline);
            length = written > 0 ? std::min ((std::size_t) written, text.size() - 1) : 0;
            return;
        }
    }
}

void ScriptErrorPlace::raise (lua_State* L, const char* message)
{
    Place place;
    place.find (L, 1);
    lua_pushlstring (L, place.data(), place.size());
    lua_pushstring (L, message);
    lua_concat (L, 2);
    lua_error (L);
    std::abort(); // lua_error does not return
}
