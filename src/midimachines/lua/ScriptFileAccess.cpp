#include "midimachines/lua/ScriptFileAccess.h"

#include "midimachines/lua/LuaAPI.h"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>

namespace
{
// Each stand-in keeps only Lua's function, as its one upvalue: a script has many, and they live
// as long as it does. The binding is found in the registry, and a refused function's name in the
// tables that hold it, when it is refused.
char bindingKey; // the registry's light userdata key of the binding

constexpr const char* filesToCloseKey = "pelvanore.filesToClose";

/** The tables a stand-in is found in, as a script names them; the first ones load files. */
struct Library
{
    const char* global; // null: the methods of a file
    const char* shownAs;
    bool loads;
};

const Library libraries[] = {
    { "package", "package.", true }, { "io", "io.", false }, { nullptr, "file:", false },
    { "os", "os.", false },          { "_G", "", false }, // loadfile, dofile, require (or a global a script gave one of the others)
};

/** The global functions that load files. */
bool isLoadingGlobal (const char* name)
{
    for (const auto* loading : { "loadfile", "dofile", "require" })
        if (std::strcmp (name, loading) == 0)
            return true;

    return false;
}

LuaAPI& bindingOf (lua_State* L)
{
    lua_rawgetp (L, LUA_REGISTRYINDEX, &bindingKey);
    auto* api = static_cast<LuaAPI*> (lua_touserdata (L, -1));
    lua_pop (L, 1);
    return *api;
}

/** Pushes the library's table (a file's methods for the library without a global), or nil. */
void pushLibrary (lua_State* L, const Library& library)
{
    if (library.global != nullptr)
    {
        if (std::strcmp (library.global, "_G") == 0)
            lua_pushglobaltable (L);
        else
            lua_getglobal (L, library.global);

        return;
    }

    luaL_getmetatable (L, LUA_FILEHANDLE);

    if (lua_istable (L, -1))
        lua_getfield (L, -1, "__index");
    else
        lua_pushnil (L);

    lua_remove (L, -2);
}

/** Raises the refusal of the running stand-in, named as the script finds it ("io.open"; the Lua
    file searcher as package.searchers[2]; a line iterator, which no table holds, as one). */
[[noreturn]] void refuse (lua_State* L)
{
    lua_Debug running;
    const char* prefix = "";
    const char* name = "a line iterator";
    bool loads = false, found = false;

    if (lua_getstack (L, 0, &running) != 0 && lua_getinfo (L, "f", &running) != 0)
    {
        const int self = lua_gettop (L);

        for (const auto& library : libraries)
        {
            pushLibrary (L, library);

            for (lua_pushnil (L); ! found && lua_istable (L, self + 1) && lua_next (L, self + 1) != 0; lua_pop (L, 1))
            {
                if (lua_type (L, -2) == LUA_TSTRING && lua_rawequal (L, -1, self))
                {
                    prefix = library.shownAs;
                    name = lua_tostring (L, -2); // stays on the stack
                    loads = library.loads || isLoadingGlobal (name);
                    found = true;
                }
            }

            if (found)
                break;

            lua_settop (L, self);
        }

        if (! found)
        {
            lua_getglobal (L, "package");

            if (lua_istable (L, -1))
            {
                lua_getfield (L, -1, "searchers");

                if (lua_istable (L, -1))
                {
                    lua_rawgeti (L, -1, 2);

                    if (lua_rawequal (L, -1, self))
                    {
                        name = "package.searchers[2]";
                        loads = true;
                    }
                }
            }
        }
    }

    luaL_error (L, "%s%s is not run in an audio callback: %s", prefix, name,
                loads ? "load files at the top of the script or in OnStart"
                      : "call it at the top of the script or in OnStart");
    std::abort(); // luaL_error does not return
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

/** callOriginal()'s results: the whole stack, also once a call that yielded is resumed. */
int wholeStack (lua_State* L)
{
    return lua_gettop (L);
}

/** Calls Lua's function (upvalue 1) with this call's arguments; answers all its results. What the
    function runs may yield (a chunk dofile runs may), as it may without the stand-in. */
int callOriginal (lua_State* L)
{
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_callk (L, lua_gettop (L) - 1, LUA_MULTRET, 0, wholeStack);
    return lua_gettop (L);
}

/** The stand-in: Lua's function, but in an audio callback it stops before that runs, with the
    error placed at the script's line. */
int refuseInAudioCallbacks (lua_State* L)
{
    if (bindingOf (L).isOnRenderThread())
        refuse (L);

    return callOriginal (L);
}

/** require's stand-in: in an audio callback a module loaded already is still given. */
int refuseLoadingInAudioCallbacks (lua_State* L)
{
    if (bindingOf (L).isOnRenderThread() && ! isLoadedModule (L))
        refuse (L);

    return callOriginal (L);
}

/** io.lines' and a file's lines' stand-in: the line iterator it gives reads the file at each
    call, and is guarded the same way. */
int refuseWithGuardedIterator (lua_State* L)
{
    const int results = refuseInAudioCallbacks (L);

    if (results > 0 && lua_isfunction (L, 1))
    {
        lua_pushvalue (L, 1);
        lua_pushcclosure (L, refuseInAudioCallbacks, 1);
        lua_replace (L, 1);
    }

    return results;
}

/** Replaces table[key] (a field name) by a stand-in when it is a function. */
void guardField (lua_State* L, int table, const char* key, lua_CFunction standIn = refuseInAudioCallbacks)
{
    lua_getfield (L, table, key);

    if (lua_isfunction (L, -1))
    {
        lua_pushcclosure (L, standIn, 1);
        lua_setfield (L, table, key);
    }
    else
    {
        lua_pop (L, 1);
    }
}

/** A file's finalizer: Lua's own (upvalue 1), which closes the file; but in an audio callback the
    file joins the list of files to close (closeWaitingFiles()), alive until then. */
int closeOutsideAudioCallbacks (lua_State* L)
{
    auto& api = bindingOf (L);

    if (! api.isOnRenderThread())
    {
        callOriginal (L);
        return 0;
    }

    lua_getfield (L, LUA_REGISTRYINDEX, filesToCloseKey);
    lua_pushvalue (L, 1);
    lua_rawseti (L, -2, (int) lua_rawlen (L, -2) + 1);
    api.noteFileWaitsToClose();
    return 0;
}
} // namespace

void ScriptFileAccess::keepOutOfAudioCallbacks (lua_State* L, LuaAPI& api)
{
    const int top = lua_gettop (L);

    lua_pushlightuserdata (L, &api);
    lua_rawsetp (L, LUA_REGISTRYINDEX, &bindingKey);

    lua_pushglobaltable (L);
    const int globals = lua_gettop (L);
    guardField (L, globals, "loadfile");
    guardField (L, globals, "dofile");
    guardField (L, globals, "require", refuseLoadingInAudioCallbacks);

    lua_getglobal (L, "package");
    const int package = lua_gettop (L);

    if (lua_istable (L, package))
    {
        guardField (L, package, "searchpath");
        lua_getfield (L, package, "searchers"); // (package.loaders is the same table)

        if (lua_istable (L, -1))
        {
            lua_rawgeti (L, -1, 2);

            if (lua_isfunction (L, -1))
            {
                lua_pushcclosure (L, refuseInAudioCallbacks, 1);
                lua_rawseti (L, -2, 2);
            }
            else
            {
                lua_pop (L, 1);
            }
        }
    }

    lua_getglobal (L, "io");
    const int io = lua_gettop (L);

    if (lua_istable (L, io))
    {
        for (const char* name : { "open", "input", "output", "read", "write", "close", "flush", "tmpfile" })
            guardField (L, io, name);

        guardField (L, io, "lines", refuseWithGuardedIterator);
    }

    // A file's methods, wherever the file came from (io.stdout, io.open in OnStart, ...), and its
    // finalizer.
    luaL_getmetatable (L, LUA_FILEHANDLE);
    const int fileMeta = lua_gettop (L);

    if (lua_istable (L, fileMeta))
    {
        lua_getfield (L, fileMeta, "__index");
        const int methods = lua_gettop (L);

        if (lua_istable (L, methods))
        {
            for (const char* name : { "read", "write", "seek", "flush", "close", "setvbuf" })
                guardField (L, methods, name);

            guardField (L, methods, "lines", refuseWithGuardedIterator);
        }

        lua_newtable (L);
        lua_setfield (L, LUA_REGISTRYINDEX, filesToCloseKey);
        guardField (L, fileMeta, "__gc", closeOutsideAudioCallbacks);
    }

    lua_getglobal (L, "os");
    const int os = lua_gettop (L);

    if (lua_istable (L, os))
        for (const char* name : { "remove", "rename", "tmpname", "setlocale" })
            guardField (L, os, name);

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
