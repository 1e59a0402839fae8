// The script's garbage collector never works inside an audio callback, whatever the script set
// (a pause of 0, a step multiplier of a million, the generational mode), so that no callback pays
// for a cycle; between blocks it keeps up with what the callbacks allocated: on the render thread
// at the start of each block of an offline render, off the audio thread in live play. A callback
// that asks for a collection of a weak-keyed table whose final phase takes long gets its answer
// at once, and the collection is made between blocks. In an offline render the collector's steps
// at the start of a block are bounded by their amount (the collection of a heap larger than that
// goes on in the next blocks, the same in every render) and, on average, by their share of the
// render thread's time (a cycle whose single final step takes long leaves the next blocks without
// the collector), so that collections asked for block after block cannot hold the render.

#include "support/LuaScripts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
/** OnNote makes a value only a weak table holds, then allocates as a script does (tables, a
    string), and says whether the value is still there and whether the heap never shrank. */
constexpr const char* allocatingCallback =
    "weak = setmetatable ({}, { __mode = 'v' })\n"
    "function OnNote (c, p, v)\n"
    "  weak[1] = {}\n"
    "  local before, shrank = collectgarbage ('count'), false\n"
    "  for i = 1, 200 do\n"
    "    local x = { i, tostring (i) }\n"
    "    local now = collectgarbage ('count') shrank = shrank or now < before before = now\n"
    "  end\n"
    "  Print (weak[1] ~= nil, shrank)\n"
    "end\n";

/** OnNote leaves about 40 KB of garbage, then sends its note. */
constexpr const char* garbageCallback = "function OnNote (c, p, v)\n"
                                        "  local parts = {}\n"
                                        "  for i = 1, 100 do parts[i] = { i, ('x'):rep (300) .. i } end\n"
                                        "  Note (c, p, v)\n"
                                        "end\n";
} // namespace

TEST (ScriptCollection, WhateverTheScriptSetsTheCollectorDoesNoWorkInACallback)
{
    const struct
    {
        const char* name;
        const char* setUp;
    } settings[] = {
        { "Lua's defaults", "" },
        { "a pause of 0 and a step multiplier of a million",
          "collectgarbage ('setpause', 0) collectgarbage ('setstepmul', 1e6)" },
        { "the generational mode", "collectgarbage ('generational')" },
        { "stopped and restarted", "collectgarbage ('stop') collectgarbage ('restart')" },
    };

    for (const auto& setting : settings)
        for (const bool live : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << setting.name << (live ? ", live" : ", offline"));
            // 20 000 tables kept: a cycle has work to do.
            fixtures::ScriptRig rig (std::string ("keep = {} for i = 1, 20000 do keep[i] = {} end ") + setting.setUp
                                         + "\n" + allocatingCallback,
                                     fixtures::testLimits(), live);
            ASSERT_TRUE (rig.loaded) << rig.error;

            // (In live play the block waits for the lock the collector's thread may hold.)
            for (int block = 0; block < 20; ++block)
            {
                const juce::ScopedLock held (rig.api.getScriptLock());
                rig.api.beginBlock();
                rig.api.callNote (1, 60, 100, 0.0);
                rig.api.callNote (1, 60, 0, 0.0);
            }

            const auto console = rig.console();
            ASSERT_EQ (console.size(), 40) << console.joinIntoString ("\n");
            for (const auto& line : console)
                EXPECT_EQ (line, "true false") << "the value a weak table holds outlives the callback";
        }
}

TEST (ScriptCollection, BetweenBlocksTheCollectorKeepsUpWithTheCallbacks)
{
    // A thousand blocks of two calls leave five times the limit.
    fixtures::ScriptRig rig (garbageCallback, fixtures::countedLimits());
    ASSERT_TRUE (rig.loaded) << rig.error;
    const auto& pool = rig.api.getInterpreter().getPool();

    for (int block = 0; block < 1000; ++block)
    {
        rig.api.beginBlock(); // offline: the collector's steps at the block's start
        rig.api.callNote (1, 40 + block % 40, 100, 0.0);
        rig.api.callNote (1, 40 + block % 40, 0, 0.0);
    }

    const auto said = rig.console();
    EXPECT_TRUE (said.isEmpty()) << said.joinIntoString ("\n");
    EXPECT_LE (pool.footprintBytes(), pool.limitBytes() / 2);
}

TEST (ScriptCollection, InLivePlayTheCollectorsThreadDoesTheWorkBetweenBlocks)
{
    // Blocks of 3 ms, each followed by the time it lasts and by as much as the collector's thread
    // needs (on a busy machine it may come late): it collects what the blocks leave and readies
    // what the next may allocate.
    fixtures::ScriptRig rig (garbageCallback, fixtures::testLimits(), true);
    ASSERT_TRUE (rig.loaded) << rig.error;
    const auto& interpreter = rig.api.getInterpreter();
    constexpr double blockMs = 3.0;

    for (int block = 0; block < 300; ++block)
    {
        rig.api.beginOutputBlock();
        if (rig.api.tryBeginRenderBlock (blockMs))
        {
            rig.api.callNote (1, 40 + block % 40, 100, 0.0);
            rig.api.callNote (1, 40 + block % 40, 0, 0.0);
            rig.api.endRenderBlock();
        }

        std::this_thread::sleep_for (std::chrono::microseconds ((int) (blockMs * 1000.0)));
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (rig.api.isWorkWaiting() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_FALSE (rig.api.isWorkWaiting()) << "block " << block;
    }

    // About 24 MB of garbage in all, three times the limit, and the memory the next block may
    // allocate is ready.
    const auto console = rig.console();
    for (const auto& line : console)
        EXPECT_FALSE (line.contains ("not enough memory")) << line;
    EXPECT_LE (interpreter.getPool().footprintBytes(), interpreter.getPool().limitBytes());
    EXPECT_GE (interpreter.getPool().readyBytesAhead(), interpreter.blockAllowanceBytes());
}

TEST (ScriptCollection, ACollectionACallbackAsksForIsMadeBetweenBlocks)
{
    // A weak-keyed table whose keys hold each other alive in a chain from a global (the
    // collector's final phase goes over the table again for every key it finds alive), and one
    // entry nothing holds.
    const std::string script = "chain = setmetatable ({}, { __mode = 'k' })\n"
                               "root = {} local key = root\n"
                               "for i = 1, 3000 do local nextKey = {} chain[key] = nextKey key = nextKey end\n"
                               "chain[{}] = 'gone'\n"
                               "function count () local n = 0 for _ in pairs (chain) do n = n + 1 end return n end\n"
                               "function OnNote (c, p, v) if v > 0 then Print (collectgarbage (), count ()) "
                               "else Print (count ()) end end\n";

    fixtures::ScriptRig rig (script);
    ASSERT_TRUE (rig.loaded) << rig.error;

    EXPECT_EQ (rig.heapTrafficOfANoteStart(), 0);
    EXPECT_FALSE (rig.api.getInterpreter().isBudgetSpent());
    EXPECT_EQ (rig.console(), juce::StringArray ("0 3001")) << "the callback answered at once";

    rig.api.beginBlock(); // offline: the collection, at the block's start
    rig.api.callNote (1, 60, 0, 0.0);
    EXPECT_EQ (rig.console(), juce::StringArray ("3000"));
}

TEST (ScriptCollection, OfflineACollectionOfAHeapLargerThanABlocksStepsGoesOnInTheNextBlocks)
{
    // 200 000 tables kept (some 14 MB, twice what a block's steps make up for at these limits), a
    // collection at the top level that leaves the collector resting between cycles (else a cycle
    // under way at the first call, past the weak table, ends in one block and takes the value with
    // it), and a value only a weak table holds, made in the first call.
    auto limits = fixtures::testLimits();
    limits.memoryBytes = 32u << 20;
    fixtures::ScriptRig rig ("keep = {} for i = 1, 200000 do keep[i] = {} end\n"
                             "weak = setmetatable ({}, { __mode = 'v' })\n"
                             "collectgarbage ()\n"
                             "function OnNote (c, p, v) if v > 0 then weak[1] = {} collectgarbage () end "
                             "Print (weak[1] ~= nil) end\n",
                             limits);
    ASSERT_TRUE (rig.loaded) << rig.error;

    rig.api.beginBlock();
    rig.api.callNote (1, 60, 100, 0.0);
    ASSERT_EQ (rig.console(), juce::StringArray ("true"));

    int blocks = 0;
    for (juce::StringArray said ("true"); said == juce::StringArray ("true") && blocks < 40; said = rig.console())
    {
        ++blocks;
        rig.api.beginBlock(); // offline: the collector's steps, at the block's start
        rig.api.callNote (1, 60, 0, 0.0);
    }

    EXPECT_GT (blocks, 1) << "one block's steps made the whole collection";
    EXPECT_LT (blocks, 40) << "the collection was never made";
}

TEST (ScriptCollection, OfflineCyclesWhoseFinalStepTakesLongLeaveTheNextBlocksWithoutTheCollector)
{
    // A weak-keyed table of 20 000 keys chained against the table's order (each pass of the final
    // phase finds one more alive: a cycle of many milliseconds in one step), a collection asked
    // for in every block, and a value only a weak table holds, made again in every block: a block
    // whose start made a cycle finds it gone. The steps' time is paid for by the blocks after
    // them, so that no more than every other block can find it so.
    const std::string script =
        "chain = setmetatable ({}, { __mode = 'k' }) for i = 1, 20000 do chain[{}] = true end\n"
        "local order = {} for k in pairs (chain) do order[#order + 1] = k end\n"
        "for i = 2, #order do chain[order[i]] = order[i - 1] end root = order[#order] order = nil\n"
        "weak = setmetatable ({}, { __mode = 'v' }) collected = 0\n"
        "function OnNote (c, p, v) if weak[1] == nil then collected = collected + 1 end "
        "weak[1] = {} collectgarbage () end\n";

    auto limits = fixtures::testLimits();
    limits.callInstructions = 20000000;
    fixtures::ScriptRig rig (script, limits);
    ASSERT_TRUE (rig.loaded) << rig.error;

    constexpr int numBlocks = 41;
    for (int block = 0; block < numBlocks; ++block)
    {
        rig.api.beginBlock();
        rig.api.callNote (1, 60, 100, 0.0);
    }

    const double collected = rig.api.getNumberGlobal ("collected").value_or (-1.0) - 1.0; // the first call's
    EXPECT_GE (collected, 1.0);
    EXPECT_LE (collected, (numBlocks - 1) / 2);
    EXPECT_TRUE (rig.console().isEmpty());
}
