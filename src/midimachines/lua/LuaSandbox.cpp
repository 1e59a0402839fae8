#include "midimachines/lua/LuaSandbox.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptChunkLoading.h"
#include "midimachines/lua/ScriptFileReads.h"
#include "midimachines/lua/ScriptLibraryCosts.h"
#include "midimachines/lua/ScriptLocalTime.h"
#include "midimachines/lua/ScriptStackLimit.h"
#include "midimachines/lua/ScriptStringMatching.h"
#include "model/UserFile.h"

#include <cstdio>
#include <cstring>

namespace
{
//==============================================================================
// Lua's own functions are kept as upvalues of the closures that stand in for them, and called
// with what the sandbox changes: a message handler held to the budget, a metatable without a
// finalizer, a file name that is checked first (ScriptChunkLoading does the same for loading).

/** LuaSandbox::callOriginal() for a function that runs no Lua code, so that every error it raises
    is its own. Lua places such an error at the function's caller, which here is this C function
    and has no line: the error is raised again from here, where it names the script's line as it
    would had the script called Lua's function itself. */
int callOriginalPlacingErrors (lua_State* L)
{
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    const int status = lua_pcall (L, lua_gettop (L) - 1, LUA_MULTRET, 0);

    if (status == LUA_OK)
        return lua_gettop (L);

    if (status != LUA_ERRMEM && lua_type (L, -1) == LUA_TSTRING)
    {
        luaL_where (L, 1);
        lua_insert (L, -2);
        lua_concat (L, 2);
    }

    return lua_error (L);
}

//==============================================================================
/** The message handler given to xpcall: the script's handler (upvalue 1), unless the
    interpreter's budget is spent. The error then comes from the count hook, and Lua runs the
    handler of such an error with hooks off, where a handler that loops could never be stopped. */
int boundedMessageHandler (lua_State* L)
{
    if (LuaInterpreter::isBudgetSpent (L))
        return 1;

    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, 1);
    return 1;
}

int allResults (lua_State* L)
{
    return lua_gettop (L);
}

/** xpcall (f, handler, ...): Lua's xpcall (upvalue 1) with the handler bounded as above. It is
    called with a continuation, so that f may yield as under Lua's own. */
int protectedCallWithBoundedHandler (lua_State* L)
{
    luaL_checkany (L, 2);
    lua_pushvalue (L, 2);
    lua_pushcclosure (L, boundedMessageHandler, 1);
    lua_replace (L, 2);

    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_callk (L, lua_gettop (L) - 1, LUA_MULTRET, 0, allResults);
    return lua_gettop (L);
}

/** setmetatable (table, metatable): Lua's setmetatable (upvalue 1), refusing a metatable with a
    __gc field. The arguments are checked here first, so that a wrong one is named at the script's
    line as by Lua's own. */
int setMetatableWithoutFinalizer (lua_State* L)
{
    const int type = lua_type (L, 2);
    luaL_checktype (L, 1, LUA_TTABLE);
    luaL_argcheck (L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");

    if (type == LUA_TTABLE)
    {
        lua_pushliteral (L, "__gc");
        lua_rawget (L, 2);

        if (! lua_isnil (L, -1))
            return luaL_error (L, "__gc metamethods are not available to MIDI machine scripts");

        lua_pop (L, 1);
    }

    return callOriginalPlacingErrors (L);
}

/** string.format: Lua's own (upvalue 1), called as this function itself, so that its errors name
    the script's call as Lua's own would; but only with stack enough left for it. Its "%s" calls a
    value's __tostring, which may format again: each level keeps a text buffer of 8 KB on the
    stack, where Lua's limit of 200 levels would outgrow a host's audio thread. */
int formatWithinStack (lua_State* L)
{
    ScriptStackLimit::check (L);
    return lua_tocfunction (L, lua_upvalueindex (1)) (L);
}

/** Keeps the metatable at the top of the stack, which the libraries give every value of a kind
    (every file, every string), out of a script's reach, as Lua protects a metatable: getmetatable
    answers the metatable's __metatable field, here a copy of the metatable's fields made for the
    script, its finalizer left out, which itself refuses setmetatable. The copy holds no reference
    to the metatable (none of its fields, its own metatable or a function reachable through it), so
    that nothing a script does with it (pairs, next, rawget, rawset, indexing) reaches the
    metatable, and what the script writes into it stays its own: the libraries never see it. So a
    script can never give files a __gc of its own, which the collector would run with hooks off,
    where no budget could stop it (setmetatable refuses __gc; debug.setmetatable is not there).
    The libraries' own code reaches the metatable as before. Pops the metatable. */
void protectSharedMetatable (lua_State* L)
{
    const int shared = lua_gettop (L);

    lua_newtable (L); // the copy
    const int copy = lua_gettop (L);

    for (lua_pushnil (L); lua_next (L, shared) != 0; lua_pop (L, 1))
    {
        if (lua_type (L, -2) == LUA_TSTRING && std::strcmp (lua_tostring (L, -2), "__gc") == 0)
            continue;

        lua_pushvalue (L, -2);
        lua_pushvalue (L, -2);
        lua_rawset (L, copy);
    }

    lua_createtable (L, 0, 1);
    lua_pushboolean (L, 0);
    lua_setfield (L, -2, "__metatable");
    lua_setmetatable (L, copy);

    lua_setfield (L, shared, "__metatable");
    lua_pop (L, 1);
}

/** Lua's metatable of files holds the files' methods itself and is its own __index, so that any
    file hands out the metatable (io.stdout.__index): the methods move to a table of their own,
    which becomes the __index, and the metatable keeps its metamethods only. */
void separateFileMethods (lua_State* L)
{
    luaL_getmetatable (L, LUA_FILEHANDLE);
    const int meta = lua_gettop (L);
    lua_newtable (L);
    const int methods = lua_gettop (L);

    for (lua_pushnil (L); lua_next (L, meta) != 0; lua_pop (L, 1))
    {
        if (lua_type (L, -2) != LUA_TSTRING || std::strncmp (lua_tostring (L, -2), "__", 2) == 0)
            continue;

        lua_pushvalue (L, -2);
        lua_pushvalue (L, -2);
        lua_rawset (L, methods);
        lua_pushvalue (L, -2);
        lua_pushnil (L);
        lua_rawset (L, meta); // clearing a field the traversal passed is allowed
    }

    lua_setfield (L, meta, "__index");
    lua_pop (L, 1);
}

/** Any function of the debug library but traceback: it names itself through its upvalue. */
int refuseDebugFunction (lua_State* L)
{
    return luaL_error (L, "debug.%s is not available to MIDI machine scripts", lua_tostring (L, lua_upvalueindex (1)));
}

/** os.exit, os.execute and io.popen: they end the host, or start a shell and wait for it for as
    long as it runs. Names itself through its upvalue. */
int refuseFunction (lua_State* L)
{
    return luaL_error (L, "%s is not available to MIDI machine scripts", lua_tostring (L, lua_upvalueindex (1)));
}

/** Why the path a script names may not be opened: an existing thing that is no regular file once
    links are followed (a named pipe or a device, whose reads may wait for ever). Empty for a
    regular file and for a name nothing holds yet (which writing makes a regular file). */
juce::String problemOfPath (const char* path)
{
    juce::File file;

    if (! ScriptChunkLoading::findScriptNamedFile (path, file))
        return "the name is not UTF-8 text";

    if (! file.exists() && ! file.isSymbolicLink())
        return {};

    return UserFile::findProblem (file);
}

/** io.open, io.lines, io.input and io.output, given a file name, as Lua's (their original is the
    upvalue), refusing a name that problemOfPath() refuses: as io.open fails, with nil and the
    reason, or, for the others, with an error. */
int openRegularFilesOnly (lua_State* L)
{
    if (lua_type (L, 1) == LUA_TSTRING)
    {
        const char* path = lua_tostring (L, 1);
        char problem[512] = "";

        if (const auto why = problemOfPath (path); why.isNotEmpty())
            std::snprintf (problem, sizeof (problem), "%s: %s", path, why.toRawUTF8());

        if (problem[0] != 0)
        {
            if (lua_toboolean (L, lua_upvalueindex (2)))
            {
                lua_pushnil (L);
                lua_pushstring (L, problem);
                return 2;
            }

            return luaL_error (L, "%s", problem);
        }
    }

    return LuaSandbox::callOriginal (L);
}

void wrapOpen (lua_State* L, int io, const char* name, bool failsWithNil)
{
    lua_getfield (L, io, name);
    lua_pushboolean (L, failsWithNil ? 1 : 0);
    lua_pushcclosure (L, LuaInterpreter::guarded<openRegularFilesOnly>, 2);
    lua_setfield (L, io, name);
}

void refuseLibraryFunction (lua_State* L, int table, const char* name, const char* shownName)
{
    lua_pushstring (L, shownName);
    lua_pushcclosure (L, refuseFunction, 1);
    lua_setfield (L, table, name);
}

/** Sets table[name] to function as a closure over Lua's own function of that name. */
template <lua_CFunction function>
void wrapFunction (lua_State* L, int table, const char* name)
{
    lua_getfield (L, table, name);
    lua_pushcclosure (L, LuaInterpreter::guarded<function>, 1);
    lua_setfield (L, table, name);
}
} // namespace

//==============================================================================
int LuaSandbox::callOriginal (lua_State* L)
{
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
    return lua_gettop (L);
}

void LuaSandbox::openLibraries (lua_State* L, ScriptPattern::Memory& matcherMemory, ScriptProcessorClock& processorTime)
{
    luaL_openlibs (L);

    lua_pushglobaltable (L);
    const int globals = lua_gettop (L);
    wrapFunction<setMetatableWithoutFinalizer> (L, globals, "setmetatable");
    wrapFunction<protectedCallWithBoundedHandler> (L, globals, "xpcall");

    lua_getglobal (L, "package");
    ScriptChunkLoading::install (L, globals, lua_gettop (L));

    // Matching a pattern is work in C that no instruction count sees: it is charged to the budget.
    lua_getglobal (L, "string");
    const int string = lua_gettop (L);
    ScriptStringMatching::replaceIn (L, string, matcherMemory);
    lua_getfield (L, string, "format");
    lua_pushcclosure (L, formatWithinStack, 1);
    lua_setfield (L, string, "format");

    // So is the work of the functions whose work grows with their arguments (sort, rep, ...).
    ScriptLibraryCosts::chargeLibraryWork (L);

    lua_getglobal (L, "os");
    const int os = lua_gettop (L);
    refuseLibraryFunction (L, os, "exit", "os.exit");
    refuseLibraryFunction (L, os, "execute", "os.execute");
    ScriptLocalTime::install (L, os, processorTime);

    // Files only: a pipe, a device or a shell's output can keep a read waiting for ever, which no
    // instruction budget stops. Standard input (which a host may leave on a terminal) reads as
    // empty.
    lua_getglobal (L, "io");
    const int io = lua_gettop (L);
    refuseLibraryFunction (L, io, "popen", "io.popen");
    lua_getfield (L, io, "input");
    lua_pushliteral (L, "/dev/null");
    lua_call (L, 1, 1);
    lua_setfield (L, io, "stdin");
    wrapOpen (L, io, "open", true);

    for (const auto* name : { "lines", "input", "output" })
        wrapOpen (L, io, name, false);

    // Of the debug library only traceback stays: the others reach the binding's own functions,
    // upvalues and registry (and with them its state), or the hook that enforces the budget.
    lua_getglobal (L, "debug");
    const int debug = lua_gettop (L);
    lua_pushnil (L);

    while (lua_next (L, debug) != 0)
    {
        lua_pop (L, 1);

        if (lua_type (L, -1) == LUA_TSTRING && std::strcmp (lua_tostring (L, -1), "traceback") != 0)
        {
            lua_pushvalue (L, -1);
            lua_pushvalue (L, -1);
            lua_pushcclosure (L, refuseDebugFunction, 1);
            lua_rawset (L, debug);
        }
    }

    // The metatables every file and every string share; a file's reads and writes are charged.
    separateFileMethods (L);
    ScriptFileReads::chargeFileWork (L);
    luaL_getmetatable (L, LUA_FILEHANDLE);
    protectSharedMetatable (L);
    lua_pushliteral (L, "");
    lua_getmetatable (L, -1);
    protectSharedMetatable (L);

    lua_settop (L, globals - 1);

    // What the set-up dropped (the standard input io.input replaced) is collected now, finalizer
    // and all: left to a later cycle, the finalizer could run inside a script's deepest call, fail
    // there for want of stack, and put its error in the place of the script's.
    lua_gc (L, LUA_GCCOLLECT, 0);
}
