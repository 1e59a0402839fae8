// Library functions whose work in C grows with their arguments (sorting, moving a list's elements,
// joining, reading a long number or text) do it within the budget of the call that asks: in an
// audio callback a call whose work outgrows the block's budget stops with the budget's error and
// without an allocation of the system's, the note the callback sent before it staying; the same
// call on a small subject gives Lua's result and leaves the budget unspent. A collection asked for
// in an audio callback is not made there, whatever the script set: it returns at once, and the
// collector makes it between blocks.

#include "support/AllocationGuard.h"
#include "support/LuaComparison.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
struct LibraryCall
{
    const char* setUp; // at the script's top level, with the global size set
    const char* call;  // in OnNote
    const char* check; // in OnNote after the call: prints what a small call gave
    long large, small; // the sizes
    const char* said;  // what the check prints for the small size
};

const LibraryCall libraryCalls[] = {
    { "list = {} for i = 1, size do list[i] = (i * 7919) % 1000003 end", "table.sort (list)",
      "Print (list[1], list[2], list[#list])", 100000, 200, "5710 7919 997794" },
    { "local long = ('x'):rep (size) strings = {} for i = 1, 100 do strings[i] = long .. (i * 7 % 100) end",
      "table.sort (strings, nil)", "Print (strings[1]:sub (-2), strings[100]:sub (-2))", 20000, 10, "x0 99" },
    { "list = {} for i = 1, size do list[i] = i end", "table.insert (list, 1, 0)", "Print (list[1], list[2], #list)",
      100000, 100, "0 1 101" },
    { "list = {} for i = 1, size do list[i] = i end", "table.remove (list, 1)", "Print (list[1], #list)", 100000, 100,
      "2 99" },
    { "fake = setmetatable ({}, { __len = function () return size end })", "table.insert (fake, 1, 'x')",
      "Print (fake[1], rawlen (fake))", 1000000, 10, "x 1" },
    { "fake = setmetatable ({ 'a' }, { __len = function () return size end })", "removed = table.remove (fake, 1)",
      "Print (removed, fake[1])", 1000000, 10, "a nil" },
    { "list = {} for i = 1, size do list[i] = i end list[size + 0.5] = 1 list[-5] = 1 list.x = 1",
      "largest = table.maxn (list)", "Print (largest, table.maxn {})", 200000, 10, "10.5 0" },
    { "empties = {} for i = 1, size do empties[i] = '' end", "joined = table.concat (empties, '', 1, size)",
      "Print (#joined)", 200000, 100, "0" },
    { "", "repeated = string.rep ('', size)", "Print (#repeated)", 100000000, 1000, "0" },
    { "", "repeated = ('x'):rep (0):rep (size, '')", "Print (#repeated)", 100000000, 1000, "0" },
    { "digits = ('1'):rep (size)", "number = tonumber (digits)", "Print (number)", 200000, 10, "1111111111" },
    { "digits = ('1'):rep (size)", "number = tonumber (digits, 2)", "Print (number)", 200000, 10, "1023" },
    { "text = '--' .. (' '):rep (size) .. '\\nreturn 7'", "chunk = load (text, '=text')", "Print (chunk ())", 200000,
      100, "7" },
    { "piece = (' '):rep (size)",
      "local n = 0 chunk = load (function () n = n + 1 if n <= 20 then return piece elseif n == 21 then return "
      "'return 7' end end)",
      "Print (chunk ())", 100000, 10, "7" },
};

std::string scriptOf (const LibraryCall& libraryCall, long size)
{
    return "size = " + std::to_string (size) + "\n" + libraryCall.setUp + "\nfunction OnNote (c, p, v) Note (c, p, v) "
           + libraryCall.call + " " + libraryCall.check + " end";
}

constexpr const char* spentBudget = "stopped: ran past the 100000 Lua instructions of an audio block";

/** Counts and positions a script may give that an int does not hold, as Lua's own functions
    read them: the number made an integer, then cut to 32 bits where the function takes an int. */
const char* const wideNumbers[] = { "0/0", "1/0", "-1/0", "2^31", "-2^31", "2^32 + 1", "-2^31 - 1", "2^53" };

/** A library call given one of the wide numbers as X, over a list of `size` items (or a text of
    `size` bytes), and the numbers for which Lua's reading makes it work through the whole list
    (or more), which a block's budget cannot pay for. */
struct WideCall
{
    const char* call;
    std::vector<std::string> outgrowsTheBlock;
};

const WideCall wideCalls[] = {
    { "#string.rep ('', X)", { "-2^31 - 1" } },
    { "#string.rep ('', X, '')", { "-2^31 - 1" } },
    { "#table.concat (list, '', X, size)", { "0/0", "1/0", "-1/0", "2^31", "-2^31", "2^32 + 1", "2^53" } },
    { "#table.concat (list, '', 1, X)", { "-2^31 - 1" } },
    { "table.insert (list, X, 'y')", { "2^32 + 1" } },
    { "table.remove (list, X)", { "2^32 + 1" } },
    { "select ('#', table.unpack (list, X, size))", { "0/0", "1/0", "-1/0", "2^32 + 1", "2^53" } },
    { "select ('#', table.unpack (list, 1, X))", {} }, // 2^31 - 1 values: more than Lua's stack takes
    { "select ('#', unpack (list, X, size))", { "0/0", "1/0", "-1/0", "2^32 + 1", "2^53" } },
    { "select ('#', string.byte (text, X, -1))", { "0/0", "1/0", "-1/0", "-2^31", "-2^31 - 1" } },
    { "select ('#', string.byte (text, 1, X))", { "2^31", "2^32 + 1", "2^53" } },
    { "tonumber ('10', X)", {} },
};
} // namespace

TEST (ScriptLibraryCosts, ACountOrPositionPastAnIntIsChargedForTheWorkLuasReadingOfItMakes)
{
    // In a block, a call whose reading of the number makes it go over the whole list stops with
    // the budget's error before it works; any other gives what Lua's own function gives.
    fixtures::TwoInterpreters interpreters;
    ASSERT_TRUE (interpreters.define ("size = 150000 list = {} for i = 1, size do list[i] = 'x' end "
                                      "text = ('x'):rep (size)"));

    for (const auto& wide : wideCalls)
        for (const std::string number : wideNumbers)
        {
            SCOPED_TRACE (::testing::Message() << wide.call << " with X = " << number);
            ASSERT_TRUE (interpreters.define ("X = " + number));
            const bool outgrows = std::find (wide.outgrowsTheBlock.begin(), wide.outgrowsTheBlock.end(), number)
                                  != wide.outgrowsTheBlock.end();

            const auto ours = interpreters.oursInABlock (wide.call);

            if (outgrows)
                EXPECT_NE (ours.find (spentBudget), std::string::npos) << ours;
            else
                EXPECT_EQ (ours, interpreters.lua (wide.call));
        }
}

TEST (ScriptLibraryCosts, AnUnpackLuaRefusesAtOnceGivesLuasErrorAndCostsNothing)
{
    // More values than an int counts, or than Lua's stack (a million slots) takes beside what it
    // holds: Lua says "too many results to unpack" before it does any work. A thousand such calls
    // in a block leave its budget unspent; the same error through both names of the function.
    fixtures::TwoInterpreters interpreters;
    ASSERT_TRUE (interpreters.define ("list = {} for i = 1, 1000 do list[i] = i end"));

    for (const std::string function : { "table.unpack", "unpack" })
        for (const std::string range : { "1, 2^31 - 1", "-2^31, 2^31 - 1", "1, 999999", "0, 999999", "1, -2^31 - 1" })
        {
            const auto call = function + " (list, " + range + ")";
            SCOPED_TRACE (call);
            const auto expression = "select ('#', " + call + ")";
            const auto luas = interpreters.lua (expression);
            ASSERT_NE (luas.find ("too many results to unpack"), std::string::npos) << luas;
            EXPECT_EQ (interpreters.oursInABlock (expression), luas);

            fixtures::ScriptRig rig ("list = {} for i = 1, 1000 do list[i] = i end\n"
                                     "function OnNote (c, p, v) for i = 1, 1000 do pcall ("
                                     + function + ", list, " + range + ") end Note (c, p, v) end");
            ASSERT_TRUE (rig.loaded) << rig.error;
            rig.api.beginBlock();
            rig.api.callNote (1, 60, 100, 0.0);
            EXPECT_TRUE (rig.console().isEmpty());
            EXPECT_FALSE (rig.api.getInterpreter().isBudgetSpent());
            EXPECT_EQ (fixtures::pitchesOf (rig.frame.notes), (std::vector<int> { 60 }));
        }
}

TEST (ScriptLibraryCosts, ACallWhoseWorkOutgrowsTheBlocksBudgetStopsWithinIt)
{
    for (const auto& libraryCall : libraryCalls)
    {
        SCOPED_TRACE (libraryCall.call);
        fixtures::ScriptRig rig (scriptOf (libraryCall, libraryCall.large));
        ASSERT_TRUE (rig.loaded) << rig.error;
        ASSERT_EQ (rig.api.getInterpreter().getLimits().blockInstructions, 100000);

        long allocations = 0, frees = 0;
        std::size_t bytes = 0;
        {
            const AllocationGuard guard;
            rig.api.beginBlock();
            rig.api.callNote (1, 60, 100, 0.0);
            allocations = guard.allocations();
            bytes = guard.bytesAllocated();
            frees = guard.frees();
        }

        EXPECT_TRUE (rig.api.getInterpreter().isBudgetSpent()) << "the work was charged to the budget";
        const auto console = rig.console();
        ASSERT_EQ (console.size(), 1) << console.joinIntoString ("\n");
        EXPECT_TRUE (console[0].contains (spentBudget)) << console[0];
        EXPECT_EQ (allocations, 0) << bytes << " bytes";
        EXPECT_EQ (frees, 0);
        EXPECT_EQ (fixtures::pitchesOf (rig.frame.notes), (std::vector<int> { 60 }));
    }
}

TEST (ScriptLibraryCosts, ACallWithinTheBudgetGivesLuasResult)
{
    for (const auto& libraryCall : libraryCalls)
    {
        SCOPED_TRACE (libraryCall.call);
        fixtures::ScriptRig rig (scriptOf (libraryCall, libraryCall.small));
        ASSERT_TRUE (rig.loaded) << rig.error;

        rig.api.beginBlock();
        rig.api.callNote (1, 60, 100, 0.0);

        EXPECT_FALSE (rig.api.getInterpreter().isBudgetSpent());
        EXPECT_EQ (rig.console(), juce::StringArray (libraryCall.said));
    }
}

TEST (ScriptLibraryCosts, InAnAudioCallbackACollectionIsAskedForAndMadeBetweenBlocks)
{
    // A heap of many tables, kept; a table the collection must free (weak values lose it), made
    // by the first call.
    const std::string setUp = "keep = {} for i = 1, size do keep[i] = {} end "
                              "weak = setmetatable ({}, { __mode = 'v' }) collectgarbage ('setstepmul', 1e9)\n";
    const struct
    {
        const char* call;
        long size;
        const char* said;  // in the callback
        const char* later; // in the next block's callback, after the work between blocks
    } calls[] = {
        { "collectgarbage ()", 50000, "0 true", "0 false" },
        { "collectgarbage ('collect')", 50000, "0 true", "0 false" },
        { "collectgarbage ('step', 1e9)", 50000, "false true", "false false" },
        { "collectgarbage ()", 100, "0 true", "0 false" },
        { "collectgarbage ('generational')", 100, "collectgarbage ('generational') is not run in an audio callback",
          nullptr },
        { "collectgarbage ('incremental')", 100, "collectgarbage ('incremental') is not run in an audio callback",
          nullptr },
        { "collectgarbage ('count') > 0, collectgarbage ('isrunning')", 100, "true true true", nullptr },
        { "collectgarbage ('stop'), collectgarbage ('isrunning')", 100, "0 false true", nullptr },
    };

    for (const auto& call : calls)
    {
        SCOPED_TRACE (::testing::Message() << call.call << " of " << call.size << " tables");
        fixtures::ScriptRig rig ("size = " + std::to_string (call.size) + "\n" + setUp
                                 + "function OnNote (c, p, v) if v > 0 then weak[1] = {} end Print (" + call.call
                                 + ", weak[1] ~= nil) end");
        ASSERT_TRUE (rig.loaded) << rig.error;

        EXPECT_EQ (rig.heapTrafficOfANoteStart(), 0);
        EXPECT_FALSE (rig.api.getInterpreter().isBudgetSpent()) << "nothing was collected in the callback";
        const auto console = rig.console();
        ASSERT_EQ (console.size(), 1) << console.joinIntoString ("\n");
        EXPECT_TRUE (console[0].contains (call.said)) << console[0];

        if (call.later == nullptr)
            continue;

        rig.api.beginBlock(); // an offline render's work between blocks, at the block's start
        rig.api.callNote (1, 60, 0, 0.0);
        EXPECT_EQ (rig.console().joinIntoString ("\n"), call.later);
    }
}
