#include "midimachines/lua/ScriptFileReads.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptLibraryCosts.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
/** Charges bytes a line took one by one; raises the budget's error when that spends it. */
void chargeBytes (lua_State* L, std::size_t bytes)
{
    ScriptLibraryCosts::charge (L, (double) bytes, 1.0 / ScriptFileReads::lineBytesPerInstruction);
}

/** Charges bytes read or written in blocks. */
void chargeBlockBytes (lua_State* L, std::size_t bytes)
{
    ScriptLibraryCosts::charge (L, (double) bytes, 1.0 / ScriptFileReads::blockBytesPerInstruction);
}

/** Charges a read of one format, or a write call, beyond its bytes. */
void chargeCall (lua_State* L)
{
    ScriptLibraryCosts::charge (L, 1.0, ScriptFileReads::callInstructions);
}

/** The stream of the file at index, as Lua's file functions check it: a file, and open. */
FILE* openStreamAt (lua_State* L, int index)
{
    auto* stream = static_cast<luaL_Stream*> (luaL_checkudata (L, index, LUA_FILEHANDLE));

    if (stream->closef == nullptr)
        luaL_error (L, "attempt to use a closed file");

    return stream->f;
}

/** Pushes the default input file (io.input's answer; the function is the upvalue given). */
void pushDefaultInput (lua_State* L, int inputFunction)
{
    lua_pushvalue (L, inputFunction);
    lua_call (L, 0, 1);
}

//==============================================================================
// Each reading pushes its result and answers whether it read something (Lua's success: a result
// other than nil).

/** A line, its end kept when keepEnd; charged a buffer's worth at a time. */
bool readLine (lua_State* L, FILE* file, bool keepEnd)
{
    luaL_Buffer line;
    luaL_buffinit (L, &line);
    bool ended = false, any = false, atEnd = false;

    while (! ended && ! atEnd)
    {
        char* space = luaL_prepbuffer (&line);
        std::size_t taken = 0, kept = 0;

        flockfile (file);

        while (taken < LUAL_BUFFERSIZE)
        {
            const int c = getc_unlocked (file);

            if (c == EOF)
            {
                atEnd = true;
                break;
            }

            ++taken;
            ended = c == '\n';

            if (! ended || keepEnd)
                space[kept++] = (char) c;

            if (ended)
                break;
        }

        funlockfile (file);
        luaL_addsize (&line, kept);
        any = any || taken > 0;
        chargeBytes (L, taken);
    }

    luaL_pushresult (&line);
    return any;
}

/** The rest of the file ("*a"): always a result, empty at the end. */
void readRest (lua_State* L, FILE* file)
{
    luaL_Buffer rest;
    luaL_buffinit (L, &rest);

    for (std::size_t taken = LUAL_BUFFERSIZE; taken == LUAL_BUFFERSIZE;)
    {
        taken = std::fread (luaL_prepbuffer (&rest), 1, LUAL_BUFFERSIZE, file);
        luaL_addsize (&rest, taken);
        chargeBlockBytes (L, taken);
    }

    luaL_pushresult (&rest);
}

/** At most count bytes; count 0 asks whether the file has more (an empty result unless at its
    end). */
bool readBytes (lua_State* L, FILE* file, std::size_t count)
{
    if (count == 0)
    {
        const int c = std::getc (file);
        std::ungetc (c, file);
        lua_pushliteral (L, "");
        return c != EOF;
    }

    luaL_Buffer bytes;
    luaL_buffinit (L, &bytes);
    std::size_t total = 0;

    for (std::size_t left = count; left > 0;)
    {
        const std::size_t asked = std::min<std::size_t> (left, LUAL_BUFFERSIZE);
        const std::size_t taken = std::fread (luaL_prepbuffer (&bytes), 1, asked, file);
        luaL_addsize (&bytes, taken);
        total += taken;
        left -= taken;
        chargeBlockBytes (L, taken);

        if (taken < asked)
            break;
    }

    luaL_pushresult (&bytes);
    return total > 0;
}

/** A number ("*n"): the whitespace before it is passed here, charged as it goes, and the number is
    the C library's scan of at most ScriptFileReads::maxNumberCharacters characters. */
bool readNumber (lua_State* L, FILE* file)
{
    for (bool more = true; more;)
    {
        std::size_t passed = 0;
        int c = EOF;

        flockfile (file);

        while (passed < LUAL_BUFFERSIZE && (c = getc_unlocked (file)) != EOF && std::isspace (c))
            ++passed;

        if (c != EOF && ! std::isspace (c))
            ungetc (c, file);

        funlockfile (file);
        more = passed == LUAL_BUFFERSIZE;
        chargeBytes (L, passed);
    }

    char format[16];
    std::snprintf (format, sizeof (format), "%%%dlf", ScriptFileReads::maxNumberCharacters);
    ScriptLibraryCosts::charge (L, 1.0, ScriptFileReads::numberInstructions);

    double number = 0.0;

    if (std::fscanf (file, format, &number) == 1)
    {
        lua_pushnumber (L, (lua_Number) number);
        return true;
    }

    lua_pushnil (L);
    return false;
}

/** Reads the formats at first and above on the stack (none: a line) from the file, pushing a
    result for each until one reads nothing, which gives nil and ends the reading; a failure of the
    file gives nil, the system's message and its number instead. Answers the results' count. */
int readFormats (lua_State* L, FILE* file, int first)
{
    const int last = lua_gettop (L);
    std::clearerr (file);

    if (first > last)
    {
        lua_pushliteral (L, "*l");
        return readFormats (L, file, first);
    }

    luaL_checkstack (L, last - first + 1 + LUA_MINSTACK, "too many arguments");
    bool read = true;
    int index = first;

    for (; index <= last && read; ++index)
    {
        chargeCall (L);

        if (lua_type (L, index) == LUA_TNUMBER)
        {
            read = readBytes (L, file, (std::size_t) lua_tointeger (L, index));
            continue;
        }

        const char* format = lua_tostring (L, index);
        luaL_argcheck (L, format != nullptr && format[0] == '*', index, "invalid option");

        switch (format[1])
        {
            case 'n':
                read = readNumber (L, file);
                break;
            case 'l':
                read = readLine (L, file, false);
                break;
            case 'L':
                read = readLine (L, file, true);
                break;
            case 'a':
                readRest (L, file);
                break;
            default:
                return luaL_argerror (L, index, "invalid format");
        }
    }

    if (std::ferror (file))
        return luaL_fileresult (L, 0, nullptr);

    if (! read)
    {
        lua_pop (L, 1);
        lua_pushnil (L);
    }

    return index - first;
}

//==============================================================================
/** file:read (...). */
int readFile (lua_State* L)
{
    return readFormats (L, openStreamAt (L, 1), 2);
}

/** io.read (...): from the default input (io.input is upvalue 1). */
int readDefaultInput (lua_State* L)
{
    pushDefaultInput (L, lua_upvalueindex (1));
    auto* stream = static_cast<luaL_Stream*> (luaL_checkudata (L, -1, LUA_FILEHANDLE));

    if (stream->closef == nullptr)
        return luaL_error (L, "standard input file is closed");

    lua_pop (L, 1); // the registry keeps the default input
    return readFormats (L, stream->f, 1);
}

/** A line iterator: upvalue 1 the file, 2 the count of formats, 3 whether the file closes at the
    end, then the formats. At the end it answers nothing (after closing the file when it is to); a
    failure of the file is raised. */
int nextLine (lua_State* L)
{
    auto* stream = static_cast<luaL_Stream*> (lua_touserdata (L, lua_upvalueindex (1)));

    if (stream->closef == nullptr)
        return luaL_error (L, "file is already closed");

    lua_settop (L, 0);
    const auto formats = (int) lua_tointeger (L, lua_upvalueindex (2));

    for (int i = 1; i <= formats; ++i)
        lua_pushvalue (L, lua_upvalueindex (3 + i));

    const int results = readFormats (L, stream->f, 1);

    if (! lua_isnil (L, -results))
        return results;

    if (results > 1)
        return luaL_error (L, "%s", lua_tostring (L, -results + 1));

    if (lua_toboolean (L, lua_upvalueindex (3)))
    {
        lua_settop (L, 0);
        lua_pushvalue (L, lua_upvalueindex (1));
        lua_getfield (L, 1, "close");
        lua_insert (L, 1);
        lua_call (L, 1, 0);
    }

    return 0;
}

/** The line iterator of the file at index 1, over the formats from index 2 on. */
int pushLineIterator (lua_State* L, bool closeAtEnd)
{
    const int formats = lua_gettop (L) - 1;
    luaL_argcheck (L, formats <= LUA_MINSTACK - 3, LUA_MINSTACK - 3, "too many options");
    lua_pushvalue (L, 1);
    lua_pushinteger (L, formats);
    lua_pushboolean (L, closeAtEnd ? 1 : 0);

    for (int i = 2; i <= formats + 1; ++i)
        lua_pushvalue (L, i);

    lua_pushcclosure (L, LuaInterpreter::guarded<nextLine>, 3 + formats);
    return 1;
}

/** file:lines (...). */
int linesOfFile (lua_State* L)
{
    openStreamAt (L, 1);
    return pushLineIterator (L, false);
}

/** io.lines ([name, ...]): the named file, opened with io.open (upvalue 1, which refuses what a
    script may not open) and closed at the end, or without a name the default input (io.input is
    upvalue 2), left open. */
int linesOfNamedFile (lua_State* L)
{
    if (lua_isnone (L, 1))
        lua_pushnil (L);

    if (lua_isnil (L, 1))
    {
        pushDefaultInput (L, lua_upvalueindex (2));
        lua_replace (L, 1);
        openStreamAt (L, 1);
        return pushLineIterator (L, false);
    }

    // A name the system cannot open is said as Lua's io.lines says it; one io.open refuses (a
    // pipe, a device) with io.open's reason.
    const char* name = luaL_checkstring (L, 1);
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_pushstring (L, name);
    lua_pushliteral (L, "r");
    lua_call (L, 2, 3);

    if (lua_isnil (L, -3))
    {
        if (lua_type (L, -1) == LUA_TNUMBER)
            return luaL_error (L, "cannot open file '%s' (%s)", name, std::strerror ((int) lua_tointeger (L, -1)));

        return luaL_error (L, "%s", lua_tostring (L, -2));
    }

    lua_pop (L, 2);
    lua_replace (L, 1);
    return pushLineIterator (L, true);
}

/** io.write and a file's write: the bytes of the strings and numbers given are charged, then Lua's
    function (upvalue 1) writes them, in this frame. */
int writeCharged (lua_State* L)
{
    constexpr std::size_t numberBytes = 16; // about what "%.14g" writes
    std::size_t bytes = 0;

    for (int i = 1; i <= lua_gettop (L); ++i)
    {
        if (lua_type (L, i) == LUA_TSTRING)
            bytes += lua_rawlen (L, i);
        else if (lua_type (L, i) == LUA_TNUMBER)
            bytes += numberBytes;
    }

    chargeCall (L);
    chargeBlockBytes (L, bytes);
    return lua_tocfunction (L, lua_upvalueindex (1)) (L);
}

void chargeWrite (lua_State* L, int table)
{
    lua_getfield (L, table, "write");
    lua_pushcclosure (L, LuaInterpreter::guarded<writeCharged>, 1);
    lua_setfield (L, table, "write");
}
} // namespace

void ScriptFileReads::chargeFileWork (lua_State* L)
{
    const int top = lua_gettop (L);

    lua_getglobal (L, "io");
    const int io = lua_gettop (L);
    lua_getfield (L, io, "input");
    lua_pushcclosure (L, LuaInterpreter::guarded<readDefaultInput>, 1);
    lua_setfield (L, io, "read");
    lua_getfield (L, io, "open");
    lua_getfield (L, io, "input");
    lua_pushcclosure (L, LuaInterpreter::guarded<linesOfNamedFile>, 2);
    lua_setfield (L, io, "lines");
    chargeWrite (L, io);

    luaL_getmetatable (L, LUA_FILEHANDLE);
    lua_getfield (L, -1, "__index");
    const int methods = lua_gettop (L);
    lua_pushcfunction (L, LuaInterpreter::guarded<readFile>);
    lua_setfield (L, methods, "read");
    lua_pushcfunction (L, LuaInterpreter::guarded<linesOfFile>);
    lua_setfield (L, methods, "lines");
    chargeWrite (L, methods);

    lua_settop (L, top);
}
