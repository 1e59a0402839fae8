// A script's reads of files give what Lua's own reads give (io.read, a file's read, the line
// iterators of io.lines and a file's lines, every format), but each byte they take costs the
// call's budget: a read that would take more than the call can pay for stops within the call's
// bound, with the budget's error or, where its bytes fill the script's memory first, the memory
// limit's, however large the file (a line of a sparse file of 64 GB, /proc/self/pagemap), and the
// interpreter goes on. A line keeps the zero bytes it holds. Writes cost their bytes too.

#include "support/LuaComparison.h"
#include "support/LuaScripts.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
/** What the reads are compared over: the contents of a file, each read with every expression. */
const std::vector<std::string> readContents = {
    "",
    "a",
    "a\n",
    "one\ntwo\n\nthree",
    "one\r\ntwo\r\n",
    "12 -3.5e2\n0x1F 7",
    " \t\n 42x",
    "abc",
    "1e 5",
    "inf nan -0",
    "- 0x .5",
    std::string (20000, 'x') + "\nend",
    std::string (8191, 'y') + "\n" + std::string (8193, 'z'),
    std::string (300, ' ') + "12",
};

/** Each reads the file named by the global path; collect (...) joins what an iterator gives. */
const char* const readExpressions[] = {
    "io.open (path):read ()",
    "io.open (path):read ('*l', '*l', '*l', '*l')",
    "io.open (path):read ('*L', '*L', '*L')",
    "io.open (path):read ('*a')",
    "io.open (path):read ('*a', '*a', '*l')",
    "io.open (path):read (0, 1, 0, 5, 100000, 0)",
    "io.open (path):read (3, '*l', 2)",
    "io.open (path):read ('*n', '*n', '*n')",
    "io.open (path):read ('*n', '*l')",
    "io.open (path):read ('*l', '*n', 1)",
    "collect (io.lines (path))",
    "collect (io.lines (path, '*L'))",
    "collect (io.lines (path, 4))",
    "collect (io.lines (path, '*n', '*l'))",
    "collect (io.open (path):lines ())",
    "collect (io.open (path):lines (1, '*a'))",
    "io.input (path) and io.read ('*l', '*a')",
    "io.input (path) and collect (io.lines ())",
};

/** Reads that fail, as Lua's fail. */
const char* const failingReads[] = {
    "io.open (path):read ('x')",
    "io.open (path):read ('*x')",
    "io.open (path):read ({})",
    "io.read ()",
    "io.lines (path .. '.missing')",
    "io.lines ({})",
    "io.open (path):lines (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18)",
    "(function () local f = io.open (path) f:close () return f:read () end) ()",
    "(function () local f = io.open (path) local l = f:lines () f:close () return l () end) ()",
    "(function () local f = io.open (path, 'w') return f:read () end) ()",
    "io.open (path).read (io.stdout)",
};

const char* const collectFunction = "function collect (iterator)\n"
                                    "  local t = {}\n"
                                    "  for a, b in iterator do t[#t + 1] = tostring (a) .. '|' .. tostring (b) end\n"
                                    "  return #t, table.concat (t, ',')\n"
                                    "end\n";

struct ReadFiles : ::testing::Test
{
    ReadFiles() { file = folder.getChildFile ("read.txt"); }
    ~ReadFiles() override { folder.deleteRecursively(); }

    void write (const std::string& bytes)
    {
        file.deleteFile();
        file.create();
        if (! bytes.empty())
            file.replaceWithData (bytes.data(), bytes.size());
    }

    std::string pathCode() const { return "path = " + fixtures::luaQuoted (file.getFullPathName().toStdString()); }

    juce::File folder = fixtures::makeTemporaryFolder ("pelvanore-reads-");
    juce::File file;
};
} // namespace

TEST_F (ReadFiles, EveryFormatReadsWhatLuasOwnReadReads)
{
    fixtures::TwoInterpreters both;
    ASSERT_TRUE (both.define (collectFunction + pathCode()));

    for (const auto& content : readContents)
    {
        write (content);

        for (const auto* expression : readExpressions)
        {
            SCOPED_TRACE (fixtures::luaQuoted (content.substr (0, 40)) + " " + expression);
            EXPECT_EQ (both.ours (expression), both.lua (expression));
        }
    }
}

TEST_F (ReadFiles, AFailingReadFailsAsLuasOwnFails)
{
    write ("one\ntwo\n");
    fixtures::TwoInterpreters both;
    ASSERT_TRUE (both.define (collectFunction + pathCode()));

    for (const auto* expression : failingReads)
    {
        SCOPED_TRACE (expression);
        const auto lua = both.lua (expression);
        EXPECT_EQ (both.ours (expression), lua);
    }
}

TEST_F (ReadFiles, ALineKeepsTheZeroBytesItHolds)
{
    write (std::string ("a\0b\n\0\0\nc", 8));
    fixtures::TwoInterpreters both;
    ASSERT_TRUE (both.define (collectFunction + pathCode()));

    EXPECT_EQ (both.ours ("io.open (path):read ('*l', '*L', '*l')"), "\"a\\0b\", \"\\0\\0\\\n\", \"c\"");
}

namespace
{
/** A call's budget (1 000 000 instructions) that pays for reading or writing 400 KB, not for 4 MB. */
LuaLimits readingLimits()
{
    auto limits = fixtures::countedLimits();
    limits.memoryBytes = 32u << 20;
    return limits;
}
} // namespace

TEST_F (ReadFiles, EachByteReadOrWrittenCostsTheCallsBudget)
{
    constexpr const char* stopped = "stopped: the script ran longer than 1000000 Lua instructions";
    const auto tail = [] (const std::string& text) {
        return text.substr (text.size() - std::min<std::size_t> (text.size(), std::strlen (stopped)));
    };

    for (const std::size_t bytes : { (std::size_t) 400000, (std::size_t) 4000000 })
    {
        SCOPED_TRACE (bytes);
        write (std::string (bytes, 'x'));
        LuaInterpreter interpreter (readingLimits());
        lua_State* L = interpreter.getState();
        const auto run = [&] (const std::string& code) {
            const LuaInterpreter::MessageThreadCall budget (interpreter);
            const bool ran = luaL_dostring (L, (pathCode() + "\n" + code).c_str()) == LUA_OK;
            const std::string said = ran ? "" : lua_tostring (L, -1);
            lua_settop (L, 0);
            return said;
        };

        const bool affordable = bytes == 400000;
        EXPECT_EQ (
            tail (run ("local all = io.open (path):read ('*a') assert (#all == " + std::to_string (bytes) + ")")),
            affordable ? "" : stopped);
        EXPECT_EQ (tail (run ("for line in io.lines (path) do end")), affordable ? "" : stopped);
        EXPECT_EQ (tail (run ("local f = io.open (path .. '.out', 'w') f:write (('x'):rep (" + std::to_string (bytes)
                              + ")) f:close ()")),
                   affordable ? "" : stopped);
    }
}

namespace
{
struct HostileRead
{
    const char* description;
    const char* code; // the global sparse names a sparse file of 64 GB
};

const HostileRead hostileReads[] = {
    { "a line of a sparse file", "local line = io.open (sparse, 'rb'):read ('*l')" },
    { "a line kept with its end", "local line = io.open (sparse, 'rb'):read ('*L')" },
    { "the rest of a sparse file", "local rest = io.open (sparse, 'rb'):read ('*a')" },
    { "a count of bytes past the file's size", "local bytes = io.open (sparse, 'rb'):read (2^40)" },
    { "the lines of a sparse file", "for line in io.lines (sparse) do end" },
    { "a file's lines", "for line in io.open (sparse, 'rb'):lines () do end" },
    { "the default input's line", "io.input (sparse) local line = io.read ()" },
    { "the lines of the pages of the process", "for line in io.lines ('/proc/self/pagemap') do end" },
    { "pieces of the pages of the process",
      "local f = io.open ('/proc/self/pagemap', 'rb') while f:read (4096) do end" },
};
} // namespace

TEST_F (ReadFiles, AReadOfAFileWithoutEndStopsWithinTheCallsBound)
{
    // A file of 64 GB that takes no room: its bytes are zeros.
    write ("");
    if (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 64 << 30) != 0)
        GTEST_SKIP() << "the file system holds no sparse file of 64 GB";

    const auto sparseCode = "sparse = " + fixtures::luaQuoted (file.getFullPathName().toStdString()) + "\n";

    for (const auto& read : hostileReads)
    {
        SCOPED_TRACE (read.description);

        // In the main chunk and in OnStart, both on a call's budget of the test limits.
        fixtures::ScriptRig rig (sparseCode + read.code + "\n", fixtures::countedLimits());
        EXPECT_FALSE (rig.loaded);
        const auto error = rig.error.toStdString();
        EXPECT_TRUE (error.find ("stopped: the script ran longer than 1000000 Lua instructions") != std::string::npos
                     || error.find ("not enough memory (a script may hold 8 MB") != std::string::npos)
            << error;

        fixtures::ScriptRig started (sparseCode + "function OnStart () " + read.code + " end\n"
                                         + "function OnNote (c, p, v) Note (c, p, v) end\n",
                                     fixtures::countedLimits());
        ASSERT_TRUE (started.loaded) << started.error;
        juce::String description, link;
        EXPECT_TRUE (started.api.callStart (description, link, 0.0));
        const auto console = started.console();
        ASSERT_EQ (console.size(), 1) << console.joinIntoString ("\n");
        EXPECT_TRUE (console[0].contains ("stopped: the script ran longer than 1000000 Lua instructions")
                     || console[0].contains ("not enough memory"))
            << console[0];

        // The interpreter goes on.
        started.api.beginBlock();
        started.api.callNote (1, 60, 100, 0.0);
        EXPECT_EQ (fixtures::pitchesOf (started.frame.notes), std::vector<int> { 60 });
    }
}
