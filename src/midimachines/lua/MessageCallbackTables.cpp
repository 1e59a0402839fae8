#include "midimachines/lua/MessageCallbackTables.h"

#include "midimachines/lua/ScriptText.h"

#include <lua.hpp>

namespace
{
/** The string at index as the machine shows it, byte per character. */
juce::String infoTextAt (lua_State* L, int index)
{
    std::size_t length = 0;
    const char* bytes = lua_tolstring (L, index, &length);
    return ScriptText::toDisplayString (bytes, length);
}
} // namespace

int MessageCallbackTables::pushInfo (lua_State* L)
{
    lua_newtable (L);
    lua_pushvalue (L, -1);
    lua_insert (L, 1); // keeps the info table below the callback
    return 1;
}

void MessageCallbackTables::readInfo (lua_State* L, std::optional<juce::String>& description,
                                      std::optional<juce::String>& link)
{
    lua_getfield (L, 1, "description");
    if (lua_type (L, -1) == LUA_TSTRING)
        description = infoTextAt (L, -1);
    lua_getfield (L, 1, "link");
    if (lua_type (L, -1) == LUA_TSTRING)
        link = infoTextAt (L, -1);
}

int MessageCallbackTables::pushFileLines (lua_State* L, const juce::String& name, const juce::StringArray& lines)
{
    lua_pushstring (L, name.toRawUTF8());
    lua_createtable (L, 0, lines.size());

    for (int i = 0; i < lines.size(); ++i)
    {
        lua_pushstring (L, lines[i].toRawUTF8());
        lua_rawseti (L, -2, i);
    }

    return 2;
}
