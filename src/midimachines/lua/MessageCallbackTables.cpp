#include "midimachines/lua/MessageCallbackTables.h"

#include "midimachines/lua/ScriptText.h"

#include <lua.hpp>

namespace
{
/** The string at index as the machine shows it, within the bound of OnStart's header texts (key:
    "description" or "link"); what a cut says goes to said. */
juce::String infoTextAt (lua_State* L, int index, const char* key, ScriptWidgetLimits& limits, std::string& said)
{
    std::size_t length = 0;
    const char* bytes = lua_tolstring (L, index, &length);
    std::optional<std::string> cut;
    length = limits.cutHeader (key, bytes, length, cut);

    if (cut)
        said = std::move (*cut);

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

void MessageCallbackTables::readInfo (lua_State* L, ScriptWidgetLimits& limits, Info& info)
{
    lua_getfield (L, 1, "description");
    if (lua_type (L, -1) == LUA_TSTRING)
        info.description = infoTextAt (L, -1, "description", limits, info.descriptionCut);
    lua_getfield (L, 1, "link");
    if (lua_type (L, -1) == LUA_TSTRING)
        info.link = infoTextAt (L, -1, "link", limits, info.linkCut);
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
