#include "midimachines/lua/LuaSandbox.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptStringMatching.h"
#include "midimachines/lua/ScriptText.h"
#include "model/UserFile.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr int readerSlot = 5; // where load keeps the piece its reader function returned

//==============================================================================
int finishLoad (lua_State* L, int status, int environmentIndex)
{
    if (status == LUA_OK)
    {
        if (environmentIndex != 0)
        {
            lua_pushvalue (L, environmentIndex);
            if (lua_setupvalue (L, -2, 1) == nullptr)
                lua_pop (L, 1);
        }
        return 1;
    }

    lua_pushnil (L);
    lua_insert (L, -2);
    return 2;
}

const char* readPiece (lua_State* L, void*, size_t* size)
{
    luaL_checkstack (L, 2, "too many nested functions");
    lua_pushvalue (L, 1);
    lua_call (L, 0, 1);

    if (lua_isnil (L, -1))
    {
        lua_pop (L, 1);
        *size = 0;
        return nullptr;
    }

    if (! lua_isstring (L, -1))
        luaL_error (L, "reader function must return a string");

    lua_replace (L, readerSlot);
    return lua_tolstring (L, readerSlot, size);
}

/** load (chunk [, chunkname [, mode [, env]]]), text chunks only. */
int loadText (lua_State* L)
{
    std::size_t length = 0;
    const char* text = lua_tolstring (L, 1, &length);
    const char* mode = LuaSandbox::textOnlyMode (luaL_optstring (L, 3, nullptr));
    const int environmentIndex = lua_isnone (L, 4) ? 0 : 4;
    int status;

    if (text != nullptr)
    {
        const char* chunkName = luaL_optstring (L, 2, text);
        status = luaL_loadbufferx (L, text, length, chunkName, mode);
    }
    else
    {
        const char* chunkName = luaL_optstring (L, 2, "=(load)");
        luaL_checktype (L, 1, LUA_TFUNCTION);
        lua_settop (L, readerSlot);
        status = lua_load (L, readPiece, nullptr, chunkName, mode);
    }

    return finishLoad (L, status, environmentIndex);
}

/** The file a script names, relative to the working folder; false (nothing made) when the bytes
    are not UTF-8 text: such a name reaches no file, and JUCE's strings must not be made from it. */
bool findScriptNamedFile (const char* bytes, juce::File& file)
{
    if (! juce::CharPointer_UTF8::isValidString (bytes, std::numeric_limits<int>::max()))
        return false;

    file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (bytes));
    return true;
}

/** Reads a file a script names (see loadScriptFile()) into text; false with the reason in
    `problem` (a zero-terminated text) when it cannot. */
bool readScriptFile (const char* fileName, std::string& text, char* problem, std::size_t problemSize)
{
    juce::File file;

    if (! findScriptNamedFile (fileName, file))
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

/** luaL_loadfilex for the sandbox: a regular file of at most ScriptText::maxFileBytes only (never
    standard input, a pipe or a device), loaded as text with the file's name as chunk name. */
int loadScriptFile (lua_State* L, const char* fileName, const char* mode)
{
    if (fileName == nullptr)
    {
        lua_pushstring (L, "scripts cannot load from standard input");
        return LUA_ERRFILE;
    }

    char problem[512];
    int status = LUA_ERRFILE;

    // Loading raises nothing (it answers a status); the text and the name are gone before the
    // problem is pushed, which can raise.
    {
        std::string text;

        if (readScriptFile (fileName, text, problem, sizeof (problem)))
        {
            const std::string chunkName = std::string ("@") + fileName;
            status = luaL_loadbufferx (L, text.data(), text.size(), chunkName.c_str(), mode);
        }
    }

    if (status == LUA_ERRFILE)
        lua_pushstring (L, problem);

    return status;
}

/** loadfile ([filename [, mode [, env]]]), text chunks only. */
int loadTextFile (lua_State* L)
{
    const char* fileName = luaL_optstring (L, 1, nullptr);
    const char* mode = LuaSandbox::textOnlyMode (luaL_optstring (L, 2, nullptr));
    const int environmentIndex = lua_isnone (L, 3) ? 0 : 3;
    return finishLoad (L, loadScriptFile (L, fileName, mode), environmentIndex);
}

/** dofile ([filename]), text chunks only. */
int doTextFile (lua_State* L)
{
    const char* fileName = luaL_optstring (L, 1, nullptr);
    lua_settop (L, 1);

    if (loadScriptFile (L, fileName, "t") != LUA_OK)
        return lua_error (L);

    lua_call (L, 0, LUA_MULTRET);
    return lua_gettop (L) - 1;
}

/** require's searcher for Lua files along package.path, text chunks only. Upvalue: package. */
int searchTextModule (lua_State* L)
{
    const char* name = luaL_checkstring (L, 1);

    lua_getfield (L, lua_upvalueindex (1), "searchpath");
    lua_pushstring (L, name);
    lua_getfield (L, lua_upvalueindex (1), "path");
    lua_call (L, 2, 2);

    if (lua_isnil (L, -2))
        return 1; // searchpath's list of the files it tried

    lua_pop (L, 1);
    const char* fileName = lua_tostring (L, -1);

    if (fileName == nullptr)
        return luaL_error (L, "package.searchpath gave no file name for module " LUA_QS, name);

    if (loadScriptFile (L, fileName, "t") != LUA_OK)
        return luaL_error (L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", name, fileName,
                           lua_tostring (L, -1));

    lua_pushstring (L, fileName);
    return 2;
}

//==============================================================================
int finishProtectedCall (lua_State* L, bool succeeded)
{
    if (! lua_checkstack (L, 1))
    {
        lua_settop (L, 0);
        lua_pushboolean (L, 0);
        lua_pushstring (L, "stack overflow");
        return 2;
    }

    lua_pushboolean (L, succeeded ? 1 : 0);
    lua_replace (L, 1);
    return lua_gettop (L);
}

int continueProtectedCall (lua_State* L)
{
    return finishProtectedCall (L, lua_getctx (L, nullptr) == LUA_YIELD);
}

/** The message handler xpcall installs: the script's handler, unless the interpreter's budget is
    spent. The error then comes from the count hook, and Lua runs handlers of such errors with
    hooks off, where a handler that loops could never be stopped. Upvalue: the script's handler. */
int boundedMessageHandler (lua_State* L)
{
    if (LuaInterpreter::isBudgetSpent (L))
        return 1;

    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, 1);
    return 1;
}

/** xpcall (f, handler, ...) as Lua's, with the handler bounded as above. */
int protectedCallWithHandler (lua_State* L)
{
    const int count = lua_gettop (L);
    luaL_argcheck (L, count >= 2, 2, "value expected");

    lua_pushvalue (L, 2);
    lua_pushcclosure (L, boundedMessageHandler, 1);
    lua_pushvalue (L, 1);
    lua_replace (L, 2);
    lua_replace (L, 1); // the handler, then the function and its arguments

    const int status = lua_pcallk (L, count - 2, LUA_MULTRET, 1, 0, continueProtectedCall);
    return finishProtectedCall (L, status == LUA_OK);
}

//==============================================================================
/** Raises unless the metatable at index 2 is free of a __gc field. */
void refuseFinalizer (lua_State* L)
{
    if (lua_type (L, 2) != LUA_TTABLE)
        return;

    lua_pushliteral (L, "__gc");
    lua_rawget (L, 2);
    const bool hasFinalizer = ! lua_isnil (L, -1);
    lua_pop (L, 1);

    if (hasFinalizer)
        luaL_error (L, "__gc metamethods are not available to MIDI machine scripts");
}

/** setmetatable (table, metatable) as Lua's, refusing finalizers. */
int setMetatable (lua_State* L)
{
    const int type = lua_type (L, 2);
    luaL_checktype (L, 1, LUA_TTABLE);
    luaL_argcheck (L, type == LUA_TNIL || type == LUA_TTABLE, 2, "nil or table expected");

    if (luaL_getmetafield (L, 1, "__metatable"))
        return luaL_error (L, "cannot change a protected metatable");

    refuseFinalizer (L);
    lua_settop (L, 2);
    lua_setmetatable (L, 1);
    return 1;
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

    if (! findScriptNamedFile (path, file))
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

    lua_pushvalue (L, lua_upvalueindex (1));
    lua_insert (L, 1);
    lua_call (L, lua_gettop (L) - 1, LUA_MULTRET);
    return lua_gettop (L);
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

template <lua_CFunction function>
void setFunction (lua_State* L, int table, const char* name)
{
    lua_pushcfunction (L, LuaInterpreter::guarded<function>);
    lua_setfield (L, table, name);
}
} // namespace

//==============================================================================
const char* LuaSandbox::textOnlyMode (const char* requestedMode) noexcept
{
    // A mode that admits no text admits nothing: Lua then names the refused kind of chunk.
    return requestedMode == nullptr || std::strchr (requestedMode, 't') != nullptr ? "t" : "";
}

void LuaSandbox::openLibraries (lua_State* L)
{
    luaL_openlibs (L);

    lua_pushglobaltable (L);
    const int globals = lua_gettop (L);
    setFunction<loadText> (L, globals, "load");
    setFunction<loadText> (L, globals, "loadstring");
    setFunction<loadTextFile> (L, globals, "loadfile");
    setFunction<doTextFile> (L, globals, "dofile");
    setFunction<setMetatable> (L, globals, "setmetatable");
    setFunction<protectedCallWithHandler> (L, globals, "xpcall");

    lua_getglobal (L, "package");
    const int package = lua_gettop (L);
    lua_pushnil (L);
    lua_setfield (L, package, "loadlib");

    // The preload searcher stays; the Lua file searcher loads text; the C searchers go.
    lua_createtable (L, 2, 0);
    const int searchers = lua_gettop (L);
    lua_getfield (L, package, "searchers");
    lua_rawgeti (L, -1, 1);
    lua_rawseti (L, searchers, 1);
    lua_pop (L, 1);
    lua_pushvalue (L, package);
    lua_pushcclosure (L, LuaInterpreter::guarded<searchTextModule>, 1);
    lua_rawseti (L, searchers, 2);
    lua_pushvalue (L, searchers);
    lua_setfield (L, package, "searchers");
    lua_getfield (L, package, "loaders");
    const bool hasLoaders = ! lua_isnil (L, -1);
    lua_pop (L, 1);
    if (hasLoaders)
    {
        lua_pushvalue (L, searchers);
        lua_setfield (L, package, "loaders");
    }

    // Matching a pattern is work in C that no instruction count sees: it is charged to the budget.
    lua_getglobal (L, "string");
    ScriptStringMatching::replaceIn (L, lua_gettop (L));

    lua_getglobal (L, "os");
    const int os = lua_gettop (L);
    refuseLibraryFunction (L, os, "exit", "os.exit");
    refuseLibraryFunction (L, os, "execute", "os.execute");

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

    lua_settop (L, globals - 1);
}
