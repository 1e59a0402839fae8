// A script's string matching: string.find, match, gmatch and gsub give what Lua 5.2's own give
// (results and error messages alike), compared call for call with the Lua library's string
// functions over idioms, every kind of pattern item and malformed patterns; and a pattern whose
// backtracking would never end is stopped by the instruction budget, when a script loads and in
// OnNote, where Lua's own would hold the thread for good.

#include "support/AllocationGuard.h"
#include "support/HeardMidi.h"
#include "support/LuaComparison.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

using fixtures::note;

namespace
{
using fixtures::luaQuoted;
using fixtures::TwoInterpreters;

const char* const backtracking = "string.rep ('a', 40) .. 'b', string.rep ('a*', 30) .. 'c'";
} // namespace

TEST (ScriptPattern, FindMatchGmatchAndGsubGiveLuasOwnResults)
{
    TwoInterpreters both;
    ASSERT_TRUE (both.script.isOpen());

    // Idioms, then every item and quantifier, anchors, captures, sets, and the faults.
    const char* const calls[] = {
        "string.match ('  trim me  ', '^%s*(.-)%s*$')",
        "string.match ('key = value', '(%w+)%s*=%s*(%w+)')",
        "string.match ('2024-01-02', '(%d+)-(%d+)-(%d+)')",
        "string.gsub ('hello world', '(%w+)', '<%1>')",
        "string.gsub ('hello world', '%w+', '%0 %0', 1)",
        "string.gsub ('$name is $age', '%$(%w+)', { name = 'x', age = 3 })",
        "string.gsub ('abc', '%w', function (c) if c == 'b' then return false end return c:upper () end)",
        "gathered ('k=v, x=y', '(%w+)=(%w+)')",
        "gathered ('one two  three', '%a+')",
        "gathered ('abc', '()')",
        "gathered ('abc', '%w*')",
        "gathered ('a^a', '^a')",
        "('x'):rep (3):find ('xx')",
        "string.find ('THE (quick) fox', '%f[%a]%a+')",
        "string.find ('THE (quick) fox', '%f[%A]')",
        "string.find ('a', '%f[%z]')",
        "string.find ('\\0', '%f[%z]')",
        "string.find ('ba', '%f[a]', 2)",
        "string.find ('(a(b)c)', '%b()')",
        "string.find ('abcabc', '%bcc')",
        "string.find (\"''x''\", \"%b''\")",
        "string.find ('aa', '(a)%1')",
        "string.find ('abab', '(ab)%1')",
        "string.find ('aa', '()%1')",
        "string.find ('aaab', 'a-b')",
        "string.find ('aaa', 'a-b')",
        "string.find ('aaab', 'a*b')",
        "string.find ('b', 'a+b')",
        "string.find ('ab', 'a?b')",
        "string.find ('abc', '.-$')",
        "string.find ('abc', '.-')",
        "string.find ('a*', '*')",
        "string.find ('a^b', 'a^b')",
        "string.find ('ab', 'a$b')",
        "string.find ('a$', 'a$$')",
        "string.find (']', '[]]')",
        "string.find ('-', '[a-]')",
        "string.find ('^', '[^^]')",
        "string.find (']', '[^]]')",
        "string.find ('%', '[%%]')",
        "string.find ('a-z', '[a%-z]')",
        "string.find ('abc', '[b-a]')",
        "string.find ('a\\200b', '[\\128-\\255]')",
        "string.find ('x_9', '[%w_]+')",
        "string.find ('\\t', '%c')",
        "string.find (' ~', '%p')",
        "string.find ('xG', '%x')",
        "string.find (' a', '%g')",
        "string.find ('\\0x', '%z')",
        "string.find ('x', '%Z')",
        "string.find ('aXb', '%u%l')",
        "string.find ('a.b', '.', 1, true)",
        "string.find ('hello', 'l+', 1, 0)",
        "string.find ('a)b', 'a)b')",
        "string.find ('abc', '', 4)",
        "string.find ('abc', '', 5)",
        "string.find ('abc', 'c', -1)",
        "string.find ('abc', 'a', -10)",
        "string.find ('abc', '^b', 2)",
        "string.find ('abc', 'b', 0/0)",
        "string.find ('abc', 'b', 2^53)",
        "string.find (123, 2)",
        "string.find ('abc', '(a)(b)()')",
        "string.match ('abc', 'b', -2)",
        "string.match ('abc', '', 5)",
        "string.match ('abc', '()', 4)",
        "string.match ('a', '()a()')",
        "string.gsub ('abc', '%w*', 'x')",
        "string.gsub ('abc', '', '-')",
        "string.gsub ('abc', 'b*', '-')",
        "string.gsub ('hello', '', '')",
        "string.gsub ('', '^', 'x')",
        "string.gsub ('abc', '$', 'x')",
        "string.gsub ('aaa', '^a', 'x')",
        "string.gsub ('abc', '()', '%1')",
        "string.gsub ('abc', '(b)', '[%1%0]')",
        "string.gsub ('abc', '%w', '%1')",
        "string.gsub ('a.b', '%.', '%%')",
        "string.gsub ('abc', '%w', 'x', -1)",
        "string.gsub ('abc', '%w', 'x', 0)",
        "string.gsub ('abc', '%w', 'x', 2.7)",
        "string.gsub ('abc', 'b', 'x', 0/0)",
        "string.gsub ('abc', '%w', 5)",
        "string.gsub ('abc', 'b', 1.5)",
        "string.gsub ('abc', '()(b)', { [2] = 'two' })",
        "string.gsub ('abc', '(a)(b)', function (x, y) return y .. x end)",
        "string.gsub ('abc', 'b', function () end)",
        "string.gsub (12, 1, 3)",
        "string.find ('a', string.rep ('(', 32) .. 'a' .. string.rep (')', 32))",
        // Faults, raised where matching reaches them.
        "string.find ('b', 'a%')",
        "string.find ('a', 'a%')",
        "string.find ('a', '[a')",
        "string.find ('a', '[%')",
        "string.find ('', '[]')",
        "string.find ('b', 'a[')",
        "string.find ('a', '%fa')",
        "string.find ('a', '%ba')",
        "string.find ('a', '(a')",
        "string.find ('b', '(a')",
        "string.find ('ab', '(a))')",
        "string.find ('a)', 'a)*')",
        "string.match ('a)', 'a)')",
        "string.find ('aa', '(a%1)')",
        "string.find ('aa', '%0')",
        "string.find (string.rep ('(', 40), string.rep ('(', 33))",
        "string.gsub ('abc', '%w', '%2')",
        "string.gsub ('abc', '%w', '%x')",
        "string.gsub ('abc', '(b)', '%1%')",
        "string.gsub ('abc', '%w', { a = true })",
        "string.gsub ('abc', '%w', nil)",
        "string.gsub ('a', 'a', nil, 'x')",
        "string.find (nil, 'a')",
        "string.find ('a', nil)",
        "string.find ('abc', 'b', 'x')",
        "string.gmatch (nil, 'a')",
    };

    for (const char* call : calls)
        EXPECT_EQ (both.ours (call), both.lua (call)) << call;

    // Every pattern of a set of items against every subject of a small alphabet.
    const char* const patterns[] = { "a",       "a*",     "a+b",   "a-b",  "a?a?b",   "(a*)(b)", "(a)%1",
                                     "^a",      "b$",     "[ab]+", "[^a]", "%a%d",    "%bab",    "%f[b]b",
                                     ".-b",     "(.)(.)", "()b()", "a.-$", "[a-c]*c", "%w+%s*",  "(b?)a",
                                     "a-()b-$", "[%a]+",  "%B",    "[]a]", "^$",      "",        ".*" };
    const char* const subjects[] = { "", "a", "b", "ab", "ba", "aab", "abab", "a b1", "bbb", "aabbcc", "]a", "x\ty" };

    for (const char* pattern : patterns)
        for (const char* subject : subjects)
            for (const char* function : { "find", "match", "gsub" })
            {
                const auto call = std::string ("string.") + function + " (" + luaQuoted (subject) + ", "
                                  + luaQuoted (pattern) + (std::string (function) == "gsub" ? ", '<%0>')" : ")");
                EXPECT_EQ (both.ours (call), both.lua (call)) << call;
            }
}

TEST (ScriptPattern, PatternsOfHundredsOfItemsAndLuasNestingLimitGiveLuasOwnResults)
{
    TwoInterpreters both;
    ASSERT_TRUE (both.script.isOpen());

    const char* const calls[] = {
        // 256 to 400 items, more than one table of items holds: walked past, and back to a choice
        // before them.
        "string.find ('', ('a*'):rep (300))",
        "string.find ('aaa', ('a*'):rep (300))",
        "string.find ('b', ('a?'):rep (400))",
        "string.find (('()'):rep (300), ('%b()'):rep (300))",
        "string.find (('()'):rep (299), ('%b()'):rep (300))",
        "string.find ('a', ('%f[a]'):rep (300))",
        "string.find ('', ('%f[a]'):rep (300))",
        "string.find (('a'):rep (301), '(a)' .. ('%1'):rep (300))",
        "string.find ('aaab', 'a*(x?)' .. ('%1'):rep (300) .. 'ab')",
        "string.find ('aaab', 'a-(x?)' .. ('%1'):rep (300) .. 'b')",
        "string.find ('aaab', '(a?)' .. ('%1'):rep (300) .. 'b')",
        "string.match (('ab '):rep (140), ('%f[%w](%w+) '):rep (30) .. ('%f[%w]%w+ '):rep (100))",
        "string.gsub (('ab '):rep (100), ('%f[%w]%w+ '):rep (100), '<%0>')",
        "string.gsub (('ab '):rep (250), ('%f[%w]%w+ '):rep (85), '%0')",
        "gathered (('ab '):rep (100), ('%f[%w]%w+ '):rep (90))",
        "string.find ('a', ('%f[a]'):rep (399) .. '[')",
        "string.find ('', ('%f[a]'):rep (399) .. '[')",
        "string.find ('a', ('%f[a]'):rep (399) .. '%')",
        "string.find ('a', ('%f[a]'):rep (399) .. ')')",
        // Lua nests a level for each repeat whose class takes the character where it is tried
        // ("?" while it takes it) and for each capture's start and end, and is too complex past
        // 200 levels.
        "string.find ('a', ('a*'):rep (199) .. 'b')",
        "string.find ('a', ('a*'):rep (200) .. 'b')",
        "string.find ('a', ('a-'):rep (199) .. 'b')",
        "string.find ('a', ('a-'):rep (200) .. 'b')",
        "string.find ('a', ('a+'):rep (199) .. 'b')",
        "string.find (('ab'):rep (200), ('a+b'):rep (199))",
        "string.find (('ab'):rep (200), ('a+b'):rep (200))",
        "string.find (('a'):rep (300), ('a?'):rep (199))",
        "string.find (('a'):rep (300), ('a?'):rep (200))",
        "string.find ('a', ('a?'):rep (300) .. 'b')",
        "string.find ('aaaa', ('a*'):rep (300) .. 'b')",
        "string.find ('', ('a-'):rep (300) .. 'b')",
        "string.find ('a', ('()'):rep (32) .. ('[a]*'):rep (168))",
        "string.find ('a', ('(a*)'):rep (32) .. ('[a]*'):rep (103) .. 'b')",
        "string.find ('a', ('(a*)'):rep (32) .. ('[a]*'):rep (104) .. 'b')",
        "string.match (('a'):rep (250), ('(a?)'):rep (32) .. ('a?'):rep (200))",
        "string.gsub ('aaaa', ('a*'):rep (300) .. 'b', 'x')",
        "string.gsub ('a b', ('%a?'):rep (199), '-')",
        "gathered ('aaaa b', ('a?'):rep (200))",
        "gathered ('aaaa b', ('a?'):rep (199))",
    };

    for (const char* call : calls)
        EXPECT_EQ (both.ours (call), both.lua (call)) << call;
}

TEST (ScriptPattern, ReplacementsAndGmatchIteratorsGiveLuasOwnResults)
{
    TwoInterpreters both;
    ASSERT_TRUE (both.script.isOpen());

    const char* const calls[] = {
        // A replacement string: "%0" to "%9", "%%", and what is no capture.
        "string.gsub ('abc', '(a)(b)(c)', '%3%2%1%0%%')",
        "string.gsub ('abcdefghi', '(a)(b)(c)(d)(e)(f)(g)(h)(i)', '%9%8%7%6%5%4%3%2%1|%0')",
        "string.gsub ('abc', '(b)', '%10')",
        "string.gsub ('abc', '%w', '%1%1')",
        "string.gsub ('abc', '%w', '%0%2')",
        "string.gsub ('abc', '(a)', '%2')",
        "string.gsub ('abc', '()b()', '%2-%1')",
        "string.gsub ('abc', 'b', '%')",
        "string.gsub ('abc', 'b', 'x%')",
        "string.gsub ('abc', 'b', '%\\0')",
        "string.gsub ('abc', 'b', '[%%%%]')",
        "string.gsub ('abc', 'b', 'a\\0z')",
        "string.gsub ('abc', 'x', '%')",
        "string.gsub ('abc', '(b', '%0')",
        "string.gsub ('abc', '(b', '%1')",
        "string.gsub ('abc', 'b', 12)",
        "string.gsub ('abc', 'b', 2^63)",
        "string.gsub ('abc', '', '%0%%')",
        // A table: looked up (metamethods too) by the first value; false and nil keep the match.
        "string.gsub ('a b c', '%a', { a = 1, b = false })",
        "string.gsub ('abc', '()b', { [2] = 'two' })",
        "string.gsub ('abc', '(b)(c)', { b = 'first' })",
        "string.gsub ('abc', '%w', setmetatable ({}, { __index = function (t, k) return k:upper () end }))",
        "string.gsub ('abc', 'b', { b = {} })",
        "string.gsub ('abc', 'b', { b = true })",
        "string.gsub ('abc', '(b', {})",
        "string.gsub ('abc', 'b', setmetatable ({}, { __index = function () error ('looked up') end }))",
        // A function: given every value; its first result counts.
        "string.gsub ('abc', '(a)()(b)', function (...) return select ('#', ...) .. table.concat ({ ... }, ',') end)",
        "string.gsub ('abc', '%w', function (c) if c == 'a' then return nil elseif c == 'b' then return false end "
        "return 1.5 end)",
        "string.gsub ('abc', 'b', function () return 'x', 'y' end)",
        "string.gsub ('abc', 'b', function () return print end)",
        "string.gsub ('abc', 'b', function () return true end)",
        "string.gsub ('abc', 'b', function () error ('called') end)",
        "string.gsub ('abc', '(b', function () return 'x' end)",
        "string.gsub ('abc', '%w', function (c) return (string.gsub (c, '%w', '<%0>')) end)",
        "string.gsub ('a,b', '%a', function (c) local t = {} for x in string.gmatch ('xy', '.') do t[#t + 1] = x .. c "
        "end return table.concat (t) end)",
        "string.gsub ('abc', '%w', 'x', 1)",
        "string.gsub ('abc', '%w', {}, 0)",
        "string.gsub ('abc', '%w', function () return 'y' end, -3)",
        "string.gsub ('abc', '%w', true)",
        "string.gsub ('abc', '%w')",
        // gmatch: "^" is no anchor, empty matches move on by a byte, captures and positions.
        "gathered ('^a^a', '^a')",
        "gathered ('aaa', '^a')",
        "gathered ('abc', 'x*')",
        "gathered ('', 'x*')",
        "gathered ('abc', '%w*')",
        "gathered ('ab cd', '%w*')",
        "gathered ('abc', '()(.)()')",
        "gathered ('abc', '$')",
        "gathered ('abc', '.-')",
        "gathered ('k=v; x=', '(%w+)=(%w*)')",
        "gathered (123, 2)",
        "gathered ('abc', '[a')",
        "gathered ('abc', '(')",
        "gathered ('abc', '%1')",
        "string.gmatch ('a', {})",
        "string.gmatch ('a')",
        // The iterator after its last match, after an error, interleaved with others and with gsub,
        // and once its strings are no longer the script's.
        "(function () local it = string.gmatch ('ab', '.') return it (), it (), it (), it () end) ()",
        "(function () local it = string.gmatch ('ab', 'b%') return pcall (it), pcall (it) end) ()",
        "(function () local it = string.gmatch ('ab', '(') return pcall (it), pcall (it) end) ()",
        "(function () local i, j, t = string.gmatch ('abc', '.'), string.gmatch ('xyz', '(.)(.?)'), {} "
        "for k = 1, 3 do t[#t + 1] = tostring (i ()) .. tostring ((j ())) .. string.gsub ('q', 'q', 'r') .. "
        "tostring (string.find ('abc', 'c')) end return table.concat (t, ',') end) ()",
        "(function () local it = string.gmatch (('x'):rep (3) .. 'y', '.') collectgarbage () collectgarbage () "
        "return it (), it (), it (), it (), it () end) ()",
        "(function () local it = string.gmatch ('one two', '%a+') local a = it () "
        "local b = string.gsub ('x', 'x', function () return it () end) return a, b, it () end) ()",
    };

    for (const char* call : calls)
        EXPECT_EQ (both.ours (call), both.lua (call)) << call;
}

TEST (ScriptPattern, APatternThatBacktracksWithoutEndIsStoppedByTheBudgetAtLoad)
{
    const char* const uses[] = { "string.find", "string.match", "string.gsub", "string.gmatch" };

    for (const char* use : uses)
    {
        SCOPED_TRACE (use);
        const auto call = std::string (use) + " (" + backtracking
                          + (std::string (use) == "string.gsub" ? ", 'x')" : ")")
                          + (std::string (use) == "string.gmatch" ? " ()" : "");
        fixtures::ScriptMachine rig ("x = " + call + "\nfunction OnNote (c, p, v) Note (c, p, v) end");
        EXPECT_EQ (rig.machine, nullptr);
        EXPECT_TRUE (rig.error.contains ("stopped: the script ran longer than 1000000 Lua instructions")) << rig.error;
    }
}

TEST (ScriptPattern, APatternThatBacktracksWithoutEndInOnNoteCostsItsBlockAndIsSaidOnce)
{
    // The pattern comes after the note and is caught by pcall: the budget still ends the call, so a
    // block takes one such call, and every note's start and end come out, in order.
    fixtures::ScriptBlocks rig (std::string ("function OnNote (c, p, v) Note (c, p, v) pcall (string.find, ")
                                + backtracking + ") end");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    fixtures::HeardMidi heard;

    for (int block = 0; block < 24; ++block)
    {
        rig.block (block < 8 ? std::vector<TrackedNote> { note (1, 40 + block % 2, 1) } : std::vector<TrackedNote> {});
        heard.hear (rig.machine->outputFrame);
    }

    EXPECT_EQ (heard.starts, (std::vector<int> { 40, 41, 40, 41, 40, 41, 40, 41 }));
    EXPECT_EQ (heard.hanging(), 0);

    // Each stop is said once; stopped in every block that called it, the script is switched off
    // at last (ScriptSwitchOffTest), which is said too.
    const auto lines = rig.console();
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("stopped: ran past the 100000 Lua instructions of an audio block")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("The script is switched off")) << lines[1];
    EXPECT_GE (rig.machine->getAPI()->getRepeatedErrors(), 15);
}

namespace
{
/** Calls whose every step is cheap but whose steps are many: a set of 60 000 members looked at for
    each character of a subject of 4 MB (repeated, alone in a run, as a frontier), and a long text
    searched for as plain text. Each stops within the budget; had the matcher charged its steps
    after the work, each would hold the thread for minutes. */
const char* const longWork = "s = string.rep ('a', 4194304)\n"
                             "set = '[' .. string.rep ('b', 60000) .. 'a]'\n"
                             "text = string.rep ('a', 100000) .. 'b'\n";

const char* const longCalls[] = {
    "string.find (s, set .. '*c')",         "string.find (s, set .. 'c')",
    "string.match (s, '%f' .. set .. 'c')", "string.gsub (s, set .. '-c', 'x')",
    "string.find (s, text, 1, true)",       "string.find (s, string.rep ('a', 5000) .. 'b', 1, true)",
};

/** Room for the subject of 4 MB and what string.rep takes to make it. */
LuaLimits longWorkLimits()
{
    auto limits = fixtures::testLimits();
    limits.memoryBytes = 32u << 20;
    return limits;
}
} // namespace

TEST (ScriptPattern, ALongSubjectAndAHugeSetAreStoppedByTheBudgetAtLoad)
{
    for (const char* call : longCalls)
    {
        SCOPED_TRACE (call);
        fixtures::ScriptMachine rig (std::string (longWork) + "x = " + call
                                         + "\nfunction OnNote (c, p, v) Note (c, p, v) end",
                                     "Script.lua", longWorkLimits());
        EXPECT_EQ (rig.machine, nullptr);
        EXPECT_TRUE (rig.error.contains ("stopped: the script ran longer than 1000000 Lua instructions")) << rig.error;
    }
}

TEST (ScriptPattern, ALongSubjectAndAHugeSetInOnNoteCostTheirBlockAndAreSaidOnce)
{
    for (const char* call : longCalls)
    {
        SCOPED_TRACE (call);
        fixtures::ScriptBlocks rig (std::string (longWork)
                                        + "function OnNote (c, p, v) Note (c, p, v) pcall (function () " + call
                                        + " end) end",
                                    longWorkLimits());
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        fixtures::HeardMidi heard;

        for (int block = 0; block < 12; ++block)
        {
            rig.block (block < 4 ? std::vector<TrackedNote> { note (1, 40 + block % 2, 1) }
                                 : std::vector<TrackedNote> {});
            heard.hear (rig.machine->outputFrame);
        }

        EXPECT_EQ (heard.starts, (std::vector<int> { 40, 41, 40, 41 }));
        EXPECT_EQ (heard.hanging(), 0);

        const auto lines = rig.console();
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].contains ("stopped: ran past the 100000 Lua instructions of an audio block")) << lines[0];
    }
}

TEST (ScriptPattern, MatchingInOnNoteTakesNothingFromTheSystemsHeap)
{
    // A pattern of 300 items, a gsub whose function calls gsub again, gmatch, replacement strings
    // and tables, and the errors of a match too complex and of a malformed pattern: all within the
    // memory the interpreter holds, from the first block on. The note comes out when every result
    // is Lua's.
    fixtures::ScriptBlocks rig (
        "words = string.rep ('ab ', 100) items = string.rep ('%f[%w]%w+ ', 100)\n"
        "as = string.rep ('a', 300) deep = string.rep ('a?', 250)\n"
        "function OnNote (c, p, v)\n"
        "  local first, last = string.find (words, items)\n"
        "  local _, n = string.gsub ('a b c', '%a', function (l) return (string.gsub (l, '%a', { a = 'x' })) end)\n"
        "  for w in string.gmatch ('x y z', '%a') do n = n + 1 end\n"
        "  local replaced = string.gsub ('a b', '(%a)', '%1%%') .. string.gsub ('a b', '%a', { a = 'x' })\n"
        "  local simple, tooComplex = pcall (string.find, as, deep)\n"
        "  local formed, malformed = pcall (string.match, 'a', '[a')\n"
        "  if first == 1 and last == 300 and n == 6 and replaced == 'a% b%x b' and not simple and not formed\n"
        "     and tooComplex:find ('pattern too complex', 1, true) and malformed:find (\"missing ']'\", 1, true) then\n"
        "    Note (c, p, v)\n"
        "  end\n"
        "end\n");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    fixtures::HeardMidi heard;
    for (int block = 0; block < 8; ++block)
    {
        rig.input.notes = { note (1, 40 + block % 2, 1) };
        EXPECT_NO_HEAP_TRAFFIC (rig.machine->process (rig.audio, &rig.input));
        heard.hear (rig.machine->outputFrame);
    }

    EXPECT_EQ (heard.starts, (std::vector<int> { 40, 41, 40, 41, 40, 41, 40, 41 }));
    EXPECT_EQ (rig.console().size(), 0);
}
