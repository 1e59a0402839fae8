#include "midimachines/lua/ScriptChunkLoading.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/LuaSandbox.h"
#include "midimachines/lua/ScriptText.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace
{
/** The load mode that admits text chunks only, given the mode a script asked for (or none). */
const char* textOnlyMode (const char* requestedMode) noexcept
{
    // A mode that admits no text admits nothing: Lua then names the refused kind of chunk.
    return requestedMode == nullptr || std::strchr (requestedMode, 't') != nullptr ? "t" : "";
}

/** load (chunk [, chunkname [, mode [, env]]]) and loadstring: Lua's load (upvalue 1) in text
    mode. The arguments Lua's load would refuse are refused here first, so that the message names
    the function and the script's line as Lua's own does. */
int loadText (lua_State* L)
{
    const char* mode = textOnlyMode (luaL_optstring (L, 3, nullptr));
    luaL_optstring (L, 2, nullptr);

    if (! lua_isstring (L, 1))
        luaL_checktype (L, 1, LUA_TFUNCTION);

    lua_settop (L, std::max (lua_gettop (L), 3));
    lua_pushstring (L, mode);
    lua_replace (L, 3);
    return LuaSandbox::callOriginal (L);
}

//==============================================================================
/** Reads a file a script names into text: a regular file of at most ScriptText::maxFileBytes
    (never a pipe or a device). False with the reason in `problem` (a zero-terminated text) when
    it cannot. */
bool readScriptFile (const char* fileName, std::string& text, char* problem, std::size_t problemSize)
{
    juce::File file;

    if (! ScriptChunkLoading::findScriptNamedFile (fileName, file))
    {
        std::snprintf (problem, problemSize, "cannot read a file whose name is not UTF-8 text");
        return false;
    }

    juce::String why;

    if (! ScriptText::readFile (file, text, &why))
    {
        std::snprintf (problem, problemSize, "cannot read %s: %s", fileName, why.toRawUTF8());
        return false;
    }

    return true;
}

/** Inside a protected call: pushes the std::string its light userdata argument points at. */
int pushTextProtected (lua_State* L)
{
    const auto& text = *static_cast<const std::string*> (lua_touserdata (L, 1));
    lua_pushlstring (L, text.data(), text.size());
    return 1;
}

/** Pushes the text of the file a script names (null: standard input, which scripts cannot read)
    and answers true; or pushes why it cannot and answers false. The text becomes a Lua string in
    a protected call, so that nothing with a destructor is alive when Lua raises. */
bool pushScriptFileText (lua_State* L, const char* fileName)
{
    char problem[512] = "scripts cannot load from standard input";
    int status = LUA_ERRFILE;

    if (fileName != nullptr)
    {
        std::string text;

        if (readScriptFile (fileName, text, problem, sizeof (problem)))
        {
            lua_pushcfunction (L, pushTextProtected);
            lua_pushlightuserdata (L, &text);
            status = lua_pcall (L, 1, 1, 0);
        }
    }

    if (status == LUA_ERRFILE)
        lua_pushstring (L, problem);

    return status == LUA_OK;
}

/** Loads the file a script names with Lua's load (at loadIndex), as text read by
    pushScriptFileText() and named "@" and the file's name, in mode, with the value at
    environmentIndex (0: none) as its environment. Leaves the chunk and answers true, or leaves
    nil and the reason and answers false. */
bool loadScriptFile (lua_State* L, int loadIndex, const char* fileName, const char* mode, int environmentIndex)
{
    lua_pushvalue (L, loadIndex);

    if (! pushScriptFileText (L, fileName))
    {
        lua_pushnil (L);
        lua_replace (L, -3);
        return false;
    }

    lua_pushfstring (L, "@%s", fileName);
    lua_pushstring (L, mode);

    if (environmentIndex != 0)
        lua_pushvalue (L, environmentIndex);

    lua_call (L, environmentIndex != 0 ? 4 : 3, 2);

    if (lua_isnil (L, -2))
        return false;

    lua_pop (L, 1);
    return true;
}

/** loadfile ([filename [, mode [, env]]]): the file loaded by loadScriptFile() with Lua's load
    (upvalue 1). */
int loadTextFile (lua_State* L)
{
    const char* fileName = luaL_optstring (L, 1, nullptr);
    const char* mode = textOnlyMode (luaL_optstring (L, 2, nullptr));
    return loadScriptFile (L, lua_upvalueindex (1), fileName, mode, lua_isnone (L, 3) ? 0 : 3) ? 1 : 2;
}

/** dofile ([filename]): the file loaded as loadfile loads it and run; a failure to load raises. */
int doTextFile (lua_State* L)
{
    const char* fileName = luaL_optstring (L, 1, nullptr);
    lua_settop (L, 1);

    if (! loadScriptFile (L, lua_upvalueindex (1), fileName, "t", 0))
        return lua_error (L);

    lua_call (L, 0, LUA_MULTRET);
    return lua_gettop (L) - 1;
}

/** package.searchpath (name, path [, sep [, rep]]): the first name made from path's templates
    (separated by ';', each '?' standing for name with every sep made rep) that can be opened for
    reading, or nil and the names tried. Whether it can is asked of the system without opening the
    file: an open of a named pipe waits for a writer for ever. */
int searchPath (lua_State* L)
{
    const char* name = luaL_checkstring (L, 1);
    const char* path = luaL_checkstring (L, 2);
    const char* separator = luaL_optstring (L, 3, ".");
    const char* directorySeparator = luaL_optstring (L, 4, LUA_DIRSEP);

    if (*separator != 0)
        name = luaL_gsub (L, name, separator, directorySeparator);

    lua_pushliteral (L, ""); // the names tried

    for (const char* start = path; *start != 0;)
    {
        const char* end = std::strchr (start, ';');
        const auto length = end != nullptr ? (std::size_t) (end - start) : std::strlen (start);

        if (length > 0)
        {
            lua_pushlstring (L, start, length);
            const char* candidate = luaL_gsub (L, lua_tostring (L, -1), "?", name);

            if (::access (candidate, R_OK) == 0)
                return 1;

            lua_pushfstring (L, "\n\tno readable file " LUA_QS, candidate);
            lua_replace (L, -3);
            lua_pop (L, 1);
            lua_concat (L, 2);
        }

        start += length + (end != nullptr ? 1 : 0);
    }

    lua_pushnil (L);
    lua_insert (L, -2);
    return 2;
}

/** require's searcher for Lua files: the file package.searchpath (upvalue 3) finds along
    package.path (upvalue 2 is package), loaded as loadfile loads it with Lua's load (upvalue 1). */
int searchTextModule (lua_State* L)
{
    const char* name = luaL_checkstring (L, 1);
    lua_settop (L, 1);

    lua_pushvalue (L, lua_upvalueindex (3));
    lua_pushvalue (L, 1);
    lua_getfield (L, lua_upvalueindex (2), "path");
    lua_call (L, 2, 2);

    if (lua_isnil (L, -2))
        return 1; // the names tried

    lua_pop (L, 1);
    const char* fileName = lua_tostring (L, 2);

    if (! loadScriptFile (L, lua_upvalueindex (1), fileName, "t", 0))
        return luaL_error (L, "cannot load module " LUA_QS " from %s: %s", name, fileName, lua_tostring (L, -1));

    lua_pushvalue (L, 2);
    return 2;
}
} // namespace

bool ScriptChunkLoading::findScriptNamedFile (const char* bytes, juce::File& file)
{
    if (! juce::CharPointer_UTF8::isValidString (bytes, std::numeric_limits<int>::max()))
        return false;

    file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (bytes));
    return true;
}

void ScriptChunkLoading::install (lua_State* L, int globals, int package)
{
    lua_getfield (L, globals, "load");
    const int load = lua_gettop (L);

    const auto setOverLoad = [&] (int table, const char* name, lua_CFunction function) {
        lua_pushvalue (L, load);
        lua_pushcclosure (L, function, 1);
        lua_setfield (L, table, name);
    };

    setOverLoad (globals, "load", LuaInterpreter::guarded<loadText>);
    setOverLoad (globals, "loadstring", LuaInterpreter::guarded<loadText>);
    setOverLoad (globals, "loadfile", LuaInterpreter::guarded<loadTextFile>);
    setOverLoad (globals, "dofile", LuaInterpreter::guarded<doTextFile>);

    lua_pushnil (L);
    lua_setfield (L, package, "loadlib");
    lua_pushcfunction (L, LuaInterpreter::guarded<searchPath>);
    const int searchpath = lua_gettop (L);
    lua_pushvalue (L, searchpath);
    lua_setfield (L, package, "searchpath");

    // The preload searcher stays, the Lua file searcher is the one above, the C searchers go.
    // (package.loaders, where Lua keeps it, is the same table.)
    lua_getfield (L, package, "searchers");
    const int searchers = lua_gettop (L);
    lua_pushvalue (L, load);
    lua_pushvalue (L, package);
    lua_pushvalue (L, searchpath);
    lua_pushcclosure (L, LuaInterpreter::guarded<searchTextModule>, 3);
    lua_rawseti (L, searchers, 2);

    for (auto i = (int) lua_rawlen (L, searchers); i > 2; --i)
    {
        lua_pushnil (L);
        lua_rawseti (L, searchers, i);
    }

    lua_settop (L, load - 1);
}
