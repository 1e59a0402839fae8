// In live play the scripts of a rack share one slice of each block (a fifth of it): each takes its
// turn as it begins, and a turn ends at the end of the slice less a reserve for each script still
// to come, so that what an early script leaves is there for the later ones and one that runs past
// its turn leaves the later ones their reserve. A script whose turn is over before it begins goes
// without its calls for that block, once: its note waits for the next block, where it runs.

#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

using fixtures::note;

namespace
{
constexpr std::int64_t ms = 1000000;      // nanoseconds
constexpr std::int64_t blockNs = 10 * ms; // a slice of 2 ms
} // namespace

TEST (ScriptTimeShare, EachScriptsTurnLeavesAReserveForTheScriptsAfterIt)
{
    const struct
    {
        const char* description;
        int scripts;
        std::vector<std::int64_t> beginsNs; // when each script begins, from the block's start
        std::vector<std::int64_t> endsNs;   // when its turn ends
        std::vector<bool> over;             // whether it was over as it began
    } cases[] = {
        { "one script: the whole slice", 1, { 0 }, { 2 * ms }, { false } },
        { "four quick scripts",
          4,
          { 0, 0, 0, 0 },
          { 1250000, 1500000, 1750000, 2 * ms },
          { false, false, false, false } },
        { "the first runs to its turn's end",
          4,
          { 0, 1250000, 1300000, 1400000 },
          { 1250000, 1500000, 1750000, 2 * ms },
          { false, false, false, false } },
        { "the first runs past the next one's turn",
          4,
          { 0, 1600000, 1600000, 1700000 },
          { 1250000, 1500000, 1750000, 2 * ms },
          { false, true, false, false } },
        { "the first runs past the slice", 2, { 0, 2500000 }, { 1500000, 2 * ms }, { false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ScriptTimeShare share;
        const std::int64_t start = 1000 * ms;
        share.beginBlock (start, blockNs, c.scripts);

        for (size_t i = 0; i < c.beginsNs.size(); ++i)
        {
            const auto turn = share.takeTurn (start + c.beginsNs[i]);
            EXPECT_EQ (turn.endNs - start, c.endsNs[i]) << "script " << i + 1;
            EXPECT_EQ (turn.over, c.over[i]) << "script " << i + 1;
        }

        EXPECT_EQ (share.leastTurnNs(), 2 * ms / (2 * c.scripts)) << "the reserve of each";
    }

    EXPECT_EQ (ScriptTimeShare::alone (0, blockNs).endNs, 2 * ms);
}

TEST (ScriptTimeShare, AScriptWhoseTurnIsOverGoesWithoutItsCallsOnceAndItsNoteWaits)
{
    fixtures::ScriptBlocks rig ("frames = 0\n"
                                "function OnNote (c, p, v) Note (c, p + 12, v) end\n"
                                "function OnFrame () frames = frames + 1 end\n",
                                fixtures::testLimits(), "Script.lua", true);
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    // Every block's slice ended long before the machine begins; the blocks are long enough that
    // the least turn (a tenth of the block) holds the calls on any machine.
    ScriptTimeShare share;
    rig.machine->shareBlockTime (&share);
    const auto longBlockNs = (std::int64_t) (fixtures::unhurriedBlockMs * (double) ms);
    const auto lateBlock = [&] (std::vector<TrackedNote> notes) {
        share.beginBlock (LuaInterpreter::clockNow() - longBlockNs, longBlockNs, 1);
        return rig.block (std::move (notes));
    };

    EXPECT_EQ (lateBlock ({ note (1, 40, 1) }), std::vector<int> {}) << "the note waits";
    EXPECT_EQ (rig.machine->getAPI()->getNumberGlobal ("frames"), 0.0);

    EXPECT_EQ (lateBlock ({ note (1, 40, 2) }), std::vector<int> { 52 }) << "a second time, the script runs";
    EXPECT_EQ (rig.machine->getAPI()->getNumberGlobal ("frames"), 1.0);

    EXPECT_EQ (lateBlock ({ note (1, 40, 3) }), std::vector<int> { 52 });
    EXPECT_EQ (lateBlock ({ note (1, 40, 4) }), std::vector<int> { 52 });
    EXPECT_EQ (rig.machine->getAPI()->getNumberGlobal ("frames"), 2.0) << "every other block";
    EXPECT_EQ (rig.machine->getLostDeferredEvents(), 0);
    EXPECT_TRUE (rig.console().isEmpty()) << "a block without its turn is no error";
    rig.machine->shareBlockTime (nullptr);
}
