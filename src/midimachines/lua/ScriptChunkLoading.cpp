#include "midimachines/lua/ScriptChunkLoading.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/LuaSandbox.h"
#include "midimachines/lua/ScriptLibraryCosts.h"
#include "midimachines/lua/ScriptText.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace
{
/** The load mode that admits text chunks only, given the mode a script asked for (or none). */
const char* textOnlyMode (const char* requestedMode) noexcept
{
    // A mode that admits no text admits nothing: Lua then names the refused kind of chunk.
    return requestedMode == nullptr || std::strchr (requestedMode, 't') != nullptr ? "t" : "";
}

/** A byte of text compiled costs an instruction: a long text takes long to read, whatever it
    holds. */
constexpr double compiledByteInstructions = 1.0;

/** The reader given to Lua's load in place of the script's (upvalue 1): charges each piece it
    answers. */
int chargedReader (lua_State* L)
{
    lua_settop (L, 0);
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_call (L, 0, 1);

    if (lua_type (L, 1) == LUA_TSTRING)
        ScriptLibraryCosts::charge (L, (double) lua_rawlen (L, 1), compiledByteInstructions);

    return 1;
}

/** load (chunk [, chunkname [, mode [, env]]]) and loadstring: Lua's load (upvalue 1) in text
    mode, its text charged to the running call's budget. The arguments Lua's load would refuse are
    refused here first, so that the message names the function and the script's line as Lua's own
    does. */
int loadText (lua_State* L)
{
    const char* mode = textOnlyMode (luaL_optstring (L, 3, nullptr));
    luaL_optstring (L, 2, nullptr);

    if (lua_type (L, 1) == LUA_TSTRING)
    {
        ScriptLibraryCosts::charge (L, (double) lua_rawlen (L, 1), compiledByteInstructions);
    }
    else if (! lua_isstring (L, 1))
    {
        luaL_checktype (L, 1, LUA_TFUNCTION);
        lua_pushvalue (L, 1);
        lua_pushcclosure (L, chargedReader, 1);
        lua_replace (L, 1);
    }

    lua_settop (L, std::max (lua_gettop (L), 3));
    lua_pushstring (L, mode);
    lua_replace (L, 3);
    return LuaSandbox::callOriginal (L);
}

//==============================================================================
/** Drops a first line that starts with "#" (such as the "#!" line of a file run as a program), as
    Lua's loadfile does. Its line end stays, so that the lines after it keep their numbers, unless a
    precompiled chunk follows it. */
void dropHashLine (std::string& text)
{
    if (text.empty() || text.front() != '#')
        return;

    const auto lineEnd = text.find ('\n');

    if (lineEnd == std::string::npos)
    {
        text.clear();
        return;
    }

    const bool precompiledAfter = lineEnd + 1 < text.size() && text[lineEnd + 1] == LUA_SIGNATURE[0];
    text.erase (0, precompiledAfter ? lineEnd + 1 : lineEnd);
}

/** Reads a file a script names into text: a regular file of at most ScriptText::maxFileBytes
    (never a pipe or a device), without a first "#" line. False with the reason in `problem` (a
    zero-terminated text) when it cannot. */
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

    dropHashLine (text);
    return true;
}

/** Inside a protected call: pushes the std::string its light userdata argument points at. */
int pushTextProtected (lua_State* L)
{
    const auto& text = *static_cast<const std::string*> (lua_touserdata (L, 1));
    lua_pushlstring (L, text.data(), text.size());
    return 1;
}

/** Pushes text as a Lua string and answers LUA_OK; or, when Lua has no memory for it, pushes the
    memory error and answers its status. Lua's memory is asked in a protected call, so that no
    object of the caller with a destructor (text's own) is skipped by an error. */
int pushText (lua_State* L, const std::string& text)
{
    lua_pushcfunction (L, pushTextProtected);
    lua_pushlightuserdata (L, const_cast<std::string*> (&text));
    return lua_pcall (L, 1, 1, 0);
}

/** Pushes the text of the file a script names (null: standard input, which scripts cannot read)
    and answers true; or pushes why it cannot and answers false. */
bool pushScriptFileText (lua_State* L, const char* fileName)
{
    char problem[512] = "scripts cannot load from standard input";
    int status = LUA_ERRFILE;

    if (fileName != nullptr)
    {
        std::string text;

        if (readScriptFile (fileName, text, problem, sizeof (problem)))
            status = pushText (L, text);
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

//==============================================================================
/** dofile's continuation, for a chunk that yielded: its results are what lies above the stack
    index dofile gave as the context. */
int resultsAboveContext (lua_State* L)
{
    int base = 0;
    lua_getctx (L, &base);
    return lua_gettop (L) - base;
}

/** dofile ([filename]): the chunk our loadfile (upvalue 1) gives for the file, called with no
    arguments and answering all its results; a chunk loadfile cannot give raises loadfile's
    reason. The chunk may yield, as it may under Lua's own. */
int runTextFile (lua_State* L)
{
    // Checked here, so that the message names dofile.
    const char* fileName = luaL_optstring (L, 1, nullptr);

    lua_pushvalue (L, lua_upvalueindex (1));

    if (fileName != nullptr)
        lua_pushvalue (L, 1);
    else
        lua_pushnil (L);

    lua_call (L, 1, 2);

    if (lua_isnil (L, -2))
        return lua_error (L);

    lua_pop (L, 1);
    const int base = lua_gettop (L) - 1;
    lua_callk (L, 0, LUA_MULTRET, base, resultsAboveContext);
    return lua_gettop (L) - base;
}

//==============================================================================
/** The next template of a search path after offset `from` (templates are separated by ';', and
    empty ones skipped), moving from past it; empty once there is none. */
std::string_view nextTemplate (std::string_view path, std::size_t& from)
{
    from = std::min (path.find_first_not_of (';', from), path.size());
    const auto end = std::min (path.find (';', from), path.size());
    const auto found = path.substr (from, end - from);
    from = end;
    return found;
}

/** Where `mark` occurs in text, one after another from the start (none for an empty mark):
    calls each (offset) for each, and answers how many there are. */
template <typename Each>
std::size_t forEachOccurrence (std::string_view text, std::string_view mark, Each&& each)
{
    std::size_t count = 0;

    for (auto at = mark.empty() ? std::string_view::npos : text.find (mark); at != std::string_view::npos;
         at = text.find (mark, at + mark.size()))
    {
        each (at);
        ++count;
    }

    return count;
}

std::size_t occurrences (std::string_view text, std::string_view mark)
{
    return forEachOccurrence (text, mark, [] (std::size_t) {});
}

/** count * each + plus, or none when that is more than a size holds. */
std::optional<std::size_t> sizeOf (std::size_t count, std::size_t each, std::size_t plus) noexcept
{
    std::size_t size = 0;

    if (__builtin_mul_overflow (count, each, &size) || __builtin_add_overflow (size, plus, &size))
        return std::nullopt;

    return size;
}

/** Text with every occurrence of mark (none when it is empty) made replacement. */
std::string replaced (std::string_view text, std::string_view mark, std::string_view replacement)
{
    std::string result;
    std::size_t copied = 0;

    forEachOccurrence (text, mark, [&] (std::size_t at) {
        result.append (text.substr (copied, at - copied)).append (replacement);
        copied = at + mark.size();
    });

    return result.append (text.substr (copied));
}

/** package.searchpath's question, with the script's texts (read as C strings, as Lua reads them). */
struct PathSearch
{
    std::string_view name, path, separator, replacement;

    static constexpr std::string_view nameMark = "?";
    static constexpr std::string_view triedBefore = "\n\tno file '", triedAfter = "'";

    /** The steps the search may take: a step for each template, and one for each byte of every
        name it may make and list. They are charged before any is made, as the names are made in
        the system's memory, not the script's; a sum past what a count holds spends any budget. */
    long cost() const noexcept
    {
        const auto separators = occurrences (name, separator);
        const auto nameBytes = sizeOf (separators, replacement.size(), name.size() - separators * separator.size());
        bool fits = nameBytes.has_value();
        std::size_t total = 0, from = 0;

        for (auto piece = nextTemplate (path, from); fits && ! piece.empty(); piece = nextTemplate (path, from))
        {
            const auto marks = occurrences (piece, nameMark);
            const auto made = sizeOf (marks, *nameBytes, piece.size() - marks);
            const auto listed = made ? sizeOf (2, *made, triedBefore.size() + triedAfter.size() + 1) : std::nullopt;
            fits = listed && ! __builtin_add_overflow (total, *listed, &total);
        }

        return fits && total <= (std::size_t) std::numeric_limits<long>::max() ? (long) total
                                                                               : std::numeric_limits<long>::max();
    }

    /** Makes the names of the templates in order until the system says one can be read (asked
        without opening it, as an open of a named pipe waits for a writer for ever): true with
        that name in found, or false with the names in tried, each as Lua lists it. */
    bool run (std::string& found, std::string& tried) const
    {
        const auto module = replaced (name, separator, replacement);
        std::size_t from = 0;

        for (auto piece = nextTemplate (path, from); ! piece.empty(); piece = nextTemplate (path, from))
        {
            found = replaced (piece, nameMark, module);

            if (::access (found.c_str(), R_OK) == 0)
                return true;

            tried.append (triedBefore).append (found).append (triedAfter);
        }

        return false;
    }
};

/** package.searchpath (name, path [, sep [, rep]]): the first name made from path's templates,
    each '?' standing for name with every sep made rep, that can be read; or nil and the names
    tried. */
int searchPath (lua_State* L)
{
    // Lua's own checks its arguments from the last to the first, which its messages show.
    const char* replacement = luaL_optstring (L, 4, LUA_DIRSEP);
    const char* separator = luaL_optstring (L, 3, ".");
    const char* path = luaL_checkstring (L, 2);
    const PathSearch search { luaL_checkstring (L, 1), path, separator, replacement };

    LuaInterpreter::spend (L, search.cost());
    const int base = lua_gettop (L);
    int status = LUA_OK;

    {
        std::string found, tried;

        if (search.run (found, tried))
        {
            status = pushText (L, found);
        }
        else
        {
            lua_pushnil (L);
            status = pushText (L, tried);
        }
    }

    return status == LUA_OK ? lua_gettop (L) - base : lua_error (L);
}

/** require's searcher for Lua files: the file package.searchpath (upvalue 2) finds along
    package.path (package is upvalue 3), loaded by our loadfile (upvalue 1). Answers the chunk and
    the file's name, or the names tried; a file that does not load raises why. */
int searchTextModule (lua_State* L)
{
    const char* name = luaL_checkstring (L, 1);
    lua_getfield (L, lua_upvalueindex (3), "path");

    if (lua_tostring (L, -1) == nullptr)
        return luaL_error (L, LUA_QL ("package.path") " must be a string");

    lua_pushvalue (L, lua_upvalueindex (2));
    lua_pushvalue (L, 1);
    lua_pushvalue (L, -3);
    lua_call (L, 2, 2);

    if (lua_isnil (L, -2))
        return 1; // the names tried

    lua_pop (L, 1);
    const int fileName = lua_gettop (L);
    lua_pushvalue (L, lua_upvalueindex (1));
    lua_pushvalue (L, fileName);
    lua_call (L, 1, 2);

    if (lua_isnil (L, -2))
        return luaL_error (L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", name,
                           lua_tostring (L, fileName), lua_tostring (L, -1));

    lua_pop (L, 1);
    lua_pushvalue (L, fileName);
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

    for (const auto* name : { "load", "loadstring" })
    {
        lua_pushvalue (L, load);
        lua_pushcclosure (L, LuaInterpreter::guarded<loadText>, 1);
        lua_setfield (L, globals, name);
    }

    lua_pushvalue (L, load);
    lua_pushcclosure (L, LuaInterpreter::guarded<loadTextFile>, 1);
    const int loadfile = lua_gettop (L);
    lua_pushvalue (L, loadfile);
    lua_setfield (L, globals, "loadfile");

    lua_pushvalue (L, loadfile);
    lua_pushcclosure (L, LuaInterpreter::guarded<runTextFile>, 1);
    lua_setfield (L, globals, "dofile");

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
    lua_pushvalue (L, loadfile);
    lua_pushvalue (L, searchpath);
    lua_pushvalue (L, package);
    lua_pushcclosure (L, LuaInterpreter::guarded<searchTextModule>, 3);
    lua_rawseti (L, searchers, 2);

    for (auto i = (int) lua_rawlen (L, searchers); i > 2; --i)
    {
        lua_pushnil (L);
        lua_rawseti (L, searchers, i);
    }

    lua_settop (L, load - 1);
}
