// libFuzzer target for a script's reads of a file, against Lua 5.2's own: the input's first byte
// chooses the reads (a list of formats, read at once with a file's read or one line after another
// with io.lines), the rest is the file. The reads are made in a script's interpreter
// (ScriptFileReads, charged to its budget) and with the Lua library's io functions in a plain Lua
// state, and the two must give the same results, or the same error message.
//
// Where the script's reads differ from Lua's on purpose, the results are not compared: a line that
// holds a zero byte (Lua's reader loses what follows the zero in its buffer; the script's keeps
// every byte), and "*n" over a file with more than ScriptFileReads::maxNumberCharacters characters
// in a row that are no whitespace (the script's number is at most that long). A call the budget
// stops is not made with Lua's own.
//
// Build and run with the harness: scripts/fuzz.sh --target script-file-reads [--seconds N].

#include "FuzzRequire.h"
#include "fuzz/support/RemovedAtExit.h"
#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptFileReads.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace
{
/** The reads, as Lua code over the global path; each answers one text (show ()). */
struct Read
{
    const char* code;
    bool lines;   // reads a line ("*l", "*L", no format)
    bool numbers; // reads "*n"
};

const Read reads[] = {
    { "show (io.open (path, 'rb'):read ())", true, false },
    { "show (io.open (path, 'rb'):read ('*l', '*l', '*l', '*l'))", true, false },
    { "show (io.open (path, 'rb'):read ('*L', '*L', '*L'))", true, false },
    { "show (io.open (path, 'rb'):read ('*a', '*a'))", false, false },
    { "show (io.open (path, 'rb'):read (0, 1, 0, 3, 7, 1000, 0))", false, false },
    { "show (io.open (path, 'rb'):read ('*n', '*n', '*n', '*n'))", false, true },
    { "show (io.open (path, 'rb'):read ('*n', '*l', '*n', 2, '*L'))", true, true },
    { "collect (io.lines (path))", true, false },
    { "collect (io.lines (path, '*L'))", true, false },
    { "collect (io.lines (path, 5, '*n'))", false, true },
    { "collect (io.open (path, 'rb'):lines ('*n'))", false, true },
    { "collect (io.open (path, 'rb'):lines (3, '*l'))", true, false },
};

constexpr const char* helpers = "function show (...)\n"
                                "  local t = {}\n"
                                "  for i = 1, select ('#', ...) do\n"
                                "    local v = select (i, ...)\n"
                                "    t[#t + 1] = type (v) == 'string' and string.format ('%q', v) or tostring (v)\n"
                                "  end\n"
                                "  return table.concat (t, ', ')\n"
                                "end\n"
                                "function collect (iterator)\n"
                                "  local t = {}\n"
                                "  for a, b in iterator do t[#t + 1] = show (a, b) end\n"
                                "  return table.concat (t, ' | ')\n"
                                "end\n";

/** The file the reads read, removed as the program ends. */
const juce::File& readFile()
{
    static const auto file = juce::File::createTempFile ("script-file-reads");
    static const fuzzing::RemovedAtExit removal (file);
    return file;
}

/** Runs the read in L with path set; the text of its result, or "error: " and the message. */
std::string readIn (lua_State* L, const std::string& read)
{
    const auto code = "path = " + readFile().getFullPathName().quoted ('\'').toStdString() + "\nreturn " + read;
    std::string shown;

    if (luaL_loadstring (L, code.c_str()) != LUA_OK || lua_pcall (L, 0, 1, 0) != LUA_OK)
        shown = "error: ";

    std::size_t length = 0;
    const char* text = lua_tolstring (L, -1, &length);
    shown += text != nullptr ? std::string (text, length) : "?";
    lua_settop (L, 0);
    return shown;
}

bool holdsLongRun (const std::string& content)
{
    std::size_t run = 0;

    for (const char c : content)
    {
        run = std::isspace ((unsigned char) c) ? 0 : run + 1;

        if (run > (std::size_t) ScriptFileReads::maxNumberCharacters)
            return true;
    }

    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto& read = reads[data[0] % (sizeof (reads) / sizeof (reads[0]))];
    const std::string content ((const char*) data + 1, size - 1);

    if ((read.lines && content.find ('\0') != std::string::npos) || (read.numbers && holdsLongRun (content)))
        return 0;

    readFile().replaceWithData (content.data(), content.size());

    LuaLimits limits;
    limits.callProcessorMs = 0.0;
    LuaInterpreter script (limits);
    require (script.isOpen());

    std::string ours;
    {
        const LuaInterpreter::MessageThreadCall call (script);
        require (luaL_dostring (script.getState(), helpers) == LUA_OK);
        ours = readIn (script.getState(), read.code);
    }

    if (ours.find ("stopped:") != std::string::npos)
        return 0;

    lua_State* L = luaL_newstate();
    luaL_openlibs (L);
    require (luaL_dostring (L, helpers) == LUA_OK);
    const auto lua = readIn (L, read.code);
    lua_close (L);

    if (ours != lua)
    {
        std::fprintf (stderr, "reads differ:\n  script's: %s\n  Lua's:    %s\n", ours.c_str(), lua.c_str());
        std::abort();
    }

    return 0;
}
