#include "midimachines/lua/ScriptFileAccess.h"

#include "midimachines/lua/LuaAPI.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

namespace
{
/** What a refused function is told to do instead. */
enum class Advice
{
    loadFiles,
    callElsewhere
};

const char* adviceText (Advice advice) noexcept
{
    return advice == Advice::loadFiles ? "load files at the top of the script or in OnStart"
                                       : "call it at the top of the script or in OnStart";
}

// The upvalues of a stand-in.
constexpr int apiUpvalue = 1;
constexpr int originalUpvalue = 2;
constexpr int nameUpvalue = 3;
constexpr int adviceUpvalue = 4;
constexpr int iteratesUpvalue = 5; // its first result is a line iterator, guarded the same way
constexpr int numUpvalues = 5;

LuaAPI& bindingOf (lua_State* L)
{
    return *static_cast<LuaAPI*> (lua_touserdata (L, lua_upvalueindex (apiUpvalue)));
}

/** require in an audio callback: a module loaded already (package.loaded holds a true value for
    it) is given as require gives it, without a search. */
bool isLoadedModule (lua_State* L)
{
    if (lua_type (L, 1) != LUA_TSTRING)
        return false;

    lua_getfield (L, LUA_REGISTRYINDEX, "_LOADED");
    bool loaded = false;

    if (lua_istable (L, -1))
    {
        lua_getfield (L, -1, lua_tostring (L, 1));
        loaded = lua_toboolean (L, -1);
        lua_pop (L, 1);
    }

    lua_pop (L, 1);
    return loaded;
}

void pushStandIn (lua_State* L, LuaAPI& api, int original, const char* name, Advice advice, bool iterates);

/** The stand-in: the original (upvalue 2) with this call's arguments and all its results, but in
    an audio callback it stops before the original runs, with the error placed at the script's
    line. */
int refuseInAudioCallbacks (lua_State* L)
{
    const char* name = lua_tostring (L, lua_upvalueindex (nameUpvalue));

    if (bindingOf (L).isOnRenderThread() && ! (std::strcmp (name, "require") == 0 && isLoadedModule (L)))
        return luaL_error (L, "%s is not run in an audio callback: %s", name,
                           adviceText ((Advice) lua_tointeger (L, lua_upvalueindex (adviceUpvalue))));

    lua_pushvalue (L, lua_upvalueindex (originalUpvalue));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);

    if (lua_toboolean (L, lua_upvalueindex (iteratesUpvalue)) && lua_isfunction (L, 1))
    {
        pushStandIn (L, bindingOf (L), 1, name, Advice::callElsewhere, false);
        lua_replace (L, 1);
    }

    return lua_gettop (L);
}

/** Pushes the stand-in of the function at index original. */
void pushStandIn (lua_State* L, LuaAPI& api, int original, const char* name, Advice advice, bool iterates)
{
    original = lua_absindex (L, original);
    lua_pushlightuserdata (L, &api);
    lua_pushvalue (L, original);
    lua_pushstring (L, name);
    lua_pushinteger (L, (lua_Integer) advice);
    lua_pushboolean (L, iterates ? 1 : 0);
    lua_pushcclosure (L, refuseInAudioCallbacks, numUpvalues);
}

/** Replaces table[key] (a field name) by its stand-in when it is a function. */
void guardField (lua_State* L, LuaAPI& api, int table, const char* key, const char* name, Advice advice,
                 bool iterates = false)
{
    lua_getfield (L, table, key);

    if (lua_isfunction (L, -1))
    {
        pushStandIn (L, api, -1, name, advice, iterates);
        lua_setfield (L, table, key);
    }

    lua_pop (L, 1);
}

/** A function's name as a script writes it, made without a destructor (Lua may raise while it is
    in use). */
struct ShownName
{
    ShownName (const char* prefix, const char* name) noexcept
    {
        std::snprintf (text, sizeof (text), "%s%s", prefix, name);
    }

    char text[32];
};

/** The registry's list of files a collection in an audio callback let go of. */
constexpr const char* filesToCloseKey = "pelvanore.filesToClose";

/** A file's finalizer: Lua's own (upvalue 2), which closes the file; but in an audio callback the
    file joins the list of files to close (closeWaitingFiles()), alive until then. */
int closeOutsideAudioCallbacks (lua_State* L)
{
    auto& api = bindingOf (L);

    if (! api.isOnRenderThread())
    {
        lua_pushvalue (L, lua_upvalueindex (originalUpvalue));
        lua_insert (L, 1);
        lua_call (L, lua_gettop (L) - 1, 0);
        return 0;
    }

    lua_getfield (L, LUA_REGISTRYINDEX, filesToCloseKey);
    lua_pushvalue (L, 1);
    lua_rawseti (L, -2, (int) lua_rawlen (L, -2) + 1);
    api.noteFileWaitsToClose();
    return 0;
}

/** Pushes the global library table name, or nil. */
int pushLibrary (lua_State* L, const char* name)
{
    lua_getglobal (L, name);
    return lua_gettop (L);
}
} // namespace

void ScriptFileAccess::keepOutOfAudioCallbacks (lua_State* L, LuaAPI& api)
{
    const int top = lua_gettop (L);

    lua_pushglobaltable (L);
    const int globals = lua_gettop (L);

    for (const char* name : { "loadfile", "dofile", "require" })
        guardField (L, api, globals, name, name, Advice::loadFiles);

    if (const int package = pushLibrary (L, "package"); lua_istable (L, package))
    {
        guardField (L, api, package, "searchpath", "package.searchpath", Advice::loadFiles);
        lua_getfield (L, package, "searchers");

        // (package.loaders is the same table.)
        if (lua_istable (L, -1))
        {
            lua_rawgeti (L, -1, 2);

            if (lua_isfunction (L, -1))
            {
                pushStandIn (L, api, -1, "package.searchers[2]", Advice::loadFiles, false);
                lua_rawseti (L, -3, 2);
            }

            lua_pop (L, 1);
        }
    }

    if (const int io = pushLibrary (L, "io"); lua_istable (L, io))
    {
        for (const char* name : { "open", "input", "output", "read", "write", "close", "flush", "tmpfile" })
            guardField (L, api, io, name, ShownName ("io.", name).text, Advice::callElsewhere);

        guardField (L, api, io, "lines", "io.lines", Advice::callElsewhere, true);
    }

    // A file's methods, wherever the file came from (io.stdout, io.open in OnStart, ...).
    luaL_getmetatable (L, LUA_FILEHANDLE);

    if (lua_istable (L, -1))
    {
        lua_getfield (L, -1, "__index");
        const int methods = lua_gettop (L);

        if (lua_istable (L, methods))
        {
            for (const char* name : { "read", "write", "seek", "flush", "close", "setvbuf" })
                guardField (L, api, methods, name, ShownName ("file:", name).text, Advice::callElsewhere);

            guardField (L, api, methods, "lines", "file:lines", Advice::callElsewhere, true);
        }

        lua_newtable (L);
        lua_setfield (L, LUA_REGISTRYINDEX, filesToCloseKey);
        lua_pushlightuserdata (L, &api);
        lua_getfield (L, -3, "__gc");
        lua_pushcclosure (L, closeOutsideAudioCallbacks, 2);
        lua_setfield (L, -3, "__gc");
    }

    if (const int os = pushLibrary (L, "os"); lua_istable (L, os))
        for (const char* name : { "remove", "rename", "tmpname", "setlocale" })
            guardField (L, api, os, name, ShownName ("os.", name).text, Advice::callElsewhere);

    lua_settop (L, top);
}

void ScriptFileAccess::closeWaitingFiles (lua_State* L)
{
    lua_getfield (L, LUA_REGISTRYINDEX, filesToCloseKey);

    if (! lua_istable (L, -1))
        return;

    const auto count = (int) lua_rawlen (L, -1);

    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti (L, -1, i);
        lua_getmetatable (L, -1);
        lua_getfield (L, -1, "__gc");
        lua_insert (L, -3);
        lua_pop (L, 1);
        lua_call (L, 1, 0);
    }

    lua_newtable (L);
    lua_setfield (L, LUA_REGISTRYINDEX, filesToCloseKey);
    lua_pop (L, 1);
}
