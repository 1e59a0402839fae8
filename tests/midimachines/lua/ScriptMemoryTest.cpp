// What a callback allocates is charged by what it costs, not refused for what it is: a history
// table that grows past 8192 entries, a dictionary past 2048 keys, an 80-line report built with
// "..", and the allocations after a refusal a script caught, all succeed in OnNote, note after
// note, offline and in live play, where they come from memory readied between blocks (no
// allocation or free of the system's, no page readied on the render thread). A string of 60 MB
// is still refused, at load and in a callback, with a message that names the limit that refused it:
// what a script may hold, and in a callback what its block may allocate.

#include "support/AllocationGuard.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

namespace
{
struct Growth
{
    const char* name;
    const char* setUp;
    const char* grow; // in OnNote before its note
    const char* said; // what OnNote prints after it, or empty
};

const Growth growths[] = {
    { "a history of 8192 notes, one more a note", "history = {} for i = 1, 8192 do history[i] = i end",
      "history[#history + 1] = p", "" },
    { "a dictionary of 2048 text keys, one more a note",
      "dictionary = {} count = 0 for i = 1, 2048 do dictionary['key ' .. i] = i end",
      "count = count + 1 dictionary['note ' .. count] = p", "" },
    { "a report of 80 lines built with ..", "",
      "local report = '' for i = 1, 80 do report = report .. string.format ('%3d: note %d on channel %d, velocity %d, "
      "all fine so far\\n', i, p, c, v) end",
      "" },
    { "a refusal caught, then a thousand tables", "",
      "local ok = pcall (string.rep, 'x', 60e6) local t = {} for i = 1, 1000 do t[i] = { i } end Print (ok, #t)",
      "false 1000" },
};

/** One block with an OnNote start and end of the key, the block's lock held throughout (waited
    for: the collector's thread, which also takes it, may hold it for a moment first). The block is
    long, so that in live play the clock stops no call even on a busy machine. */
void playNote (LuaAPI& api, int pitch)
{
    const juce::ScopedLock held (api.getScriptLock());
    api.beginOutputBlock();
    api.tryBeginRenderBlock (fixtures::unhurriedBlockMs);

    api.callNote (1, pitch, 100, 0.0);
    api.callNote (1, pitch, 0, 0.0);
    api.endRenderBlock();
}
} // namespace

TEST (ScriptMemory, OrdinaryGrowthSucceedsInACallback)
{
    for (const auto& growth : growths)
        for (const bool live : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << growth.name << (live ? ", live" : ", offline"));
            fixtures::ScriptRig rig (std::string (growth.setUp) + "\ncalls = 0\nfunction OnNote (c, p, v)\n  "
                                         + growth.grow + "\n  calls = calls + 1\n  Note (c, p, v)\nend\n",
                                     LuaLimits(), live);
            ASSERT_TRUE (rig.loaded) << rig.error;

            const auto& pool = rig.api.getInterpreter().getPool();

            for (int note = 0; note < 30; ++note)
            {
                if (live)
                    rig.api.collectBetweenBlocks(); // as the collector's thread does, between blocks

                // The memory ready before and after the block, the lock held throughout, so that
                // the collector's thread readies none meanwhile.
                const juce::ScopedLock held (rig.api.getScriptLock());
                const auto ready = pool.readyBytes();
                long allocations = 0;
                {
                    const AllocationGuard guard;
                    playNote (rig.api, 40 + note);
                    allocations = guard.allocations() + guard.frees();
                }

                EXPECT_EQ (allocations, 0) << "note " << note;
                if (live)
                    EXPECT_EQ (pool.readyBytes(), ready) << "no page readied on the render thread, note " << note;
            }

            EXPECT_EQ (rig.api.getNumberGlobal ("calls"), 60.0);
            const auto console = rig.console();
            for (const auto& line : console)
                EXPECT_EQ (line, growth.said);
            EXPECT_EQ (console.size(), juce::String (growth.said).isEmpty() ? 0 : 60) << console.joinIntoString ("\n");
        }
}

TEST (ScriptMemory, AStringOfSixtyMegabytesIsStillRefused)
{
    const auto limits = LuaLimits();
    const std::string memoryError = "not enough memory (a script may hold 64 MB";

    // At load.
    {
        fixtures::ScriptRig rig ("big = string.rep ('x', 60e6)", limits);
        EXPECT_FALSE (rig.loaded);
        EXPECT_EQ (rig.error.toStdString(), "1: " + memoryError + ")")
            << "the limit that refused it, which is not a block's";
    }

    // In a callback, caught and not.
    for (const bool live : { false, true })
    {
        SCOPED_TRACE (live ? "live" : "offline");
        fixtures::ScriptRig rig ("function OnNote (c, p, v)\n"
                                 "  if v > 0 then Note (c, p, v) Print (pcall (string.rep, 'x', 60e6)) return end\n"
                                 "  local big = ('x'):rep (30e6) .. ('y'):rep (30e6)\n"
                                 "end\n",
                                 limits, live);
        ASSERT_TRUE (rig.loaded) << rig.error;

        playNote (rig.api, 60);

        const auto console = rig.console();
        ASSERT_EQ (console.size(), 2) << console.joinIntoString ("\n");
        EXPECT_EQ (console[0], "false not enough memory") << "what a script catches is Lua's own";
        EXPECT_TRUE (
            console[1].contains (memoryError + ", of which its callbacks may allocate 0.9 MB in one audio block)"))
            << console[1];
        EXPECT_TRUE (console[1].endsWith (rig.api.getInterpreter().getMemoryErrorText())) << console[1];
    }
}
