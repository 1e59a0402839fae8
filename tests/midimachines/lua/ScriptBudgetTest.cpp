// The script machine within an audio block's instruction budget, played as a host plays it and
// heard as the MIDI the next stage sends: a call that fits the budget on its own never loses its
// note, however many calls share its block (it waits, whole, for the next block); a call that can
// never fit is said once, sends what it did before the stop, and leaves no note hanging; stopped in
// block after block it is switched off, which is said too.

#include "support/AllocationGuard.h"
#include "support/HeardMidi.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

using fixtures::HeardMidi;
using fixtures::note;

namespace
{
/** A line of notes, each starting where the previous ends, `together` notes at a time (a chord
    per block: a larger block holds more events), then blocks without notes until the machine has
    played everything that waited. Answers what was heard. */
HeardMidi playLine (fixtures::ScriptBlocks& rig, int notes, int together)
{
    HeardMidi heard;

    for (int first = 0; first < notes; first += together)
    {
        std::vector<TrackedNote> chord;
        for (int i = first; i < std::min (notes, first + together); ++i)
            chord.push_back (note (1, 28 + i % 48, 1));

        rig.block (chord);
        heard.hear (rig.machine->outputFrame);
    }

    for (int block = 0; block < 4 * notes + 8; ++block)
    {
        rig.block ({});
        heard.hear (rig.machine->outputFrame);
    }

    return heard;
}

std::vector<int> linePitches (int notes)
{
    std::vector<int> pitches;
    for (int i = 0; i < notes; ++i)
        pitches.push_back (28 + i % 48);
    return pitches;
}

/** An OnNote of about 51 000 Lua instructions (17 000 steps of three instructions) before it
    sends its note. */
constexpr const char* busyScript = "function OnNote (c, p, v)\n"
                                   "  local i = 0 while i < 17000 do i = i + 1 end\n"
                                   "  Note (c, p, v)\n"
                                   "end\n";

fixtures::ScriptBlocks makeRig (const std::string& script, long budget)
{
    auto limits = fixtures::testLimits();
    limits.blockInstructions = budget;
    return fixtures::ScriptBlocks (script, limits);
}
} // namespace

TEST (ScriptBudget, ACallThatFitsTheBudgetAloneNeverLosesItsNote)
{
    // The busy call costs about 51 000 instructions: two share no block of a 100 000 budget.
    const struct
    {
        long budget;
        int together;
    } cases[] = {
        { 100000, 1 }, { 100000, 2 }, { 100000, 5 }, { 70000, 1 }, { 70000, 3 }, { 140000, 1 }, { 140000, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "budget " << c.budget << ", " << c.together << " notes a block");
        auto rig = makeRig (busyScript, c.budget);
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        const auto heard = playLine (rig, 15, c.together);
        EXPECT_EQ (heard.starts, linePitches (15)) << "every note, in order";
        EXPECT_EQ (heard.hanging(), 0);
        EXPECT_TRUE (rig.console().isEmpty()) << rig.console().joinIntoString ("\n");
        EXPECT_EQ (rig.machine->getLostDeferredEvents(), 0);
    }
}

TEST (ScriptBudget, ACallThatCanNeverFitIsSaidOnceSendsWhatItCanAndLeavesNoNoteHanging)
{
    const struct
    {
        const char* name;
        const char* script;
        bool sends; // the notes it starts before the stop are heard
    } scripts[] = {
        { "the note, then an endless loop", "function OnNote (c, p, v) Note (c, p, v) while true do end end", true },
        { "an endless loop, then the note", "function OnNote (c, p, v) while true do end Note (c, p, v) end", false },
        { "a quick start, an end that loops before it ends its note",
          "function OnNote (c, p, v) if v > 0 then Note (c, p, v) return end while true do end Note (c, p, 0) end",
          true },
        { "the note an octave up, then a loop too long for the budget",
          "function OnNote (c, p, v) Note (c, p + 12, v) local i = 0 while i < 1e6 do i = i + 1 end end", true },
    };

    for (const auto& script : scripts)
        for (const long budget : { 20000L, 100000L })
            for (const int together : { 1, 3 })
            {
                SCOPED_TRACE (::testing::Message()
                              << script.name << ", budget " << budget << ", " << together << " notes a block");
                auto rig = makeRig (script.script, budget);
                ASSERT_NE (rig.machine, nullptr) << rig.error;

                const auto heard = playLine (rig, 12, together);
                EXPECT_EQ (heard.hanging(), 0);
                EXPECT_TRUE (rig.output().empty());

                // Stopped in block after block, the script is switched off at last, and its machine
                // passes the rest of the line through (ScriptSwitchOffTest).
                const bool switchedOff = rig.machine->getAPI()->isSwitchedOff();
                if (script.sends)
                    EXPECT_EQ (heard.starts.size(), 12u);
                else
                    EXPECT_EQ (heard.starts.empty(), ! switchedOff);

                // Said once, with the budget it ran past; each later stop at the same place is
                // only counted. The switch-off is said after it.
                const auto lines = rig.console();
                ASSERT_EQ (lines.size(), switchedOff ? 2 : 1) << lines.joinIntoString ("\n");
                EXPECT_TRUE (lines[0].contains ("stopped: ran past the " + juce::String (budget)
                                                + " Lua instructions of an audio block"))
                    << lines[0];
                if (switchedOff)
                    EXPECT_TRUE (lines[1].startsWith ("The script is switched off")) << lines[1];
                EXPECT_GE (rig.machine->getAPI()->getRepeatedErrors(), 11);
                EXPECT_EQ (rig.machine->getLostDeferredEvents(), 0);
            }
}

TEST (ScriptBudget, ACallStoppedPartWayIsNeverMadeAgainAndWhatItSentStands)
{
    // Each call sends its note first and then works: about 48 % of the budget for 40, 60 % for
    // 45. Both start in the first block: the call for 45, which the cost of 40's call let start, is
    // stopped part-way. It is not made again (its count of calls would go up twice): the note it
    // sent stands, and the stop is said once.
    const char* const script = "calls = 0\n"
                               "function OnNote (c, p, v)\n"
                               "  calls = calls + 1\n"
                               "  Note (c, p, v)\n"
                               "  local i, steps = 0, p == 40 and 16000 or 20000\n"
                               "  while i < steps do i = i + 1 end\n"
                               "end\n";
    auto rig = makeRig (script, 100000);
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    auto& api = *rig.machine->getAPI();
    HeardMidi heard;

    const auto play = [&] (std::vector<TrackedNote> notes) {
        rig.block (std::move (notes));
        heard.hear (rig.machine->outputFrame);
    };

    play ({ note (1, 40, 1), note (1, 45, 1) });
    EXPECT_EQ (api.getNumberGlobal ("calls"), 2.0);
    EXPECT_EQ (heard.starts, (std::vector<int> { 40, 45 }));

    play ({ note (1, 40, 2), note (1, 45, 2) });
    EXPECT_EQ (api.getNumberGlobal ("calls"), 2.0);

    // The ends the same way: 40's call lets 45's start, which is stopped after its note's end.
    play ({});
    play ({});
    EXPECT_EQ (api.getNumberGlobal ("calls"), 4.0);
    EXPECT_EQ (heard.starts, (std::vector<int> { 40, 45 }));
    EXPECT_EQ (heard.hanging(), 0);

    const auto console = rig.console();
    ASSERT_EQ (console.size(), 1) << console.joinIntoString ("\n");
    EXPECT_TRUE (console[0].contains ("stopped: ran past the 100000 Lua instructions")) << console[0];
}

// What a call allocates costs the block's budget too, an instruction for every few bytes: a
// library call that would make a large value (one call's work, unseen by the instruction count) is
// refused at its first allocation the block's budget cannot hold, with Lua's "not enough memory"
// and what a script may hold, before it has done the work; the note sent before stays, and the
// next block's calls run. The render thread sees no allocation or free of the system's: Lua
// collects nothing first (its emergency collection would free the garbage here).
TEST (ScriptBudget, ALibraryCallThatWouldMakeMoreThanItsBlockHoldsIsRefusedBeforeItWorks)
{
    const struct
    {
        const char* setUp;
        const char* call;
        const char* said = nullptr; // null: the memory error
    } cases[] = {
        { "", "string.rep ('x', 60e6)" },
        { "", "('x'):rep (3e7):upper ()" },
        { "local part = ('x'):rep (1e6) parts = {} for i = 1, 60 do parts[i] = part end", "table.concat (parts)" },
        { "", "(function () local s = 'x' for i = 1, 25 do s = s .. s end end) ()" },
        { "big = ('x'):rep (2e6)", "string.format ('%s%s', big, big)" },
        { "big = ('x'):rep (2e6)", "big:reverse ()" },
        { "big = ('x'):rep (2e6)", "big:lower ()" },
        { "big = ('x'):rep (2e6)", "big:sub (2)" },
        // Each replacement costs the budget as it copies: the budget stops it first.
        { "subject = ('a'):rep (1e5)", "subject:gsub ('a', ('x'):rep (100))",
          "stopped: ran past the 100000 Lua instructions of an audio block" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        // Garbage in a large block of the system's, which a collection would free.
        fixtures::ScriptRig rig (std::string ("garbage = ('y'):rep (1e5) garbage = nil ") + c.setUp
                                 + "\nfunction OnNote (c, p, v) Note (c, p, v) local result = " + c.call
                                 + " end function OnControl () Print ('fine') end");
        ASSERT_TRUE (rig.loaded) << rig.error;
        const auto footprint = rig.api.getInterpreter().getPool().footprintBytes();

        AllocationGuard guard;
        rig.api.beginBlock();
        rig.api.callNote (1, 60, 100, 0.0);

        EXPECT_EQ (guard.allocations(), 0) << guard.bytesAllocated() << " bytes";
        EXPECT_EQ (guard.frees(), 0);

        EXPECT_LE (rig.api.getInterpreter().getPool().footprintBytes(),
                   footprint + rig.api.getInterpreter().blockAllowanceBytes())
            << "the work was not done";
        EXPECT_EQ (fixtures::pitchesOf (rig.frame.notes), (std::vector<int> { 60 }));

        rig.api.beginBlock();
        rig.api.callControl (1, 1, 1, 0.0);
        const juce::String memoryError = rig.api.getInterpreter().getMemoryErrorText();
        const auto console = rig.console();
        ASSERT_EQ (console.size(), 2) << console.joinIntoString ("\n");
        if (c.said == nullptr)
            EXPECT_TRUE (console[0].endsWith ("\"]:2: " + memoryError)) << "the line of the call: " << console[0];
        else
            EXPECT_TRUE (console[0].endsWith (c.said)) << console[0];
        EXPECT_EQ (console[1], "fine");
        EXPECT_TRUE (memoryError.startsWith ("not enough memory (a script may hold 8 MB")) << memoryError;
    }
}

TEST (ScriptBudget, ACallThatMakesLargeValuesWithinTheBudgetAloneNeverLosesItsNote)
{
    // Each call makes about 50 000 bytes (a 25 000-byte string and the buffer it is built in):
    // two share no block of a 100 000 budget.
    const char* const makingScript = "function OnNote (c, p, v)\n"
                                     "  local s = ('x'):rep (25000)\n"
                                     "  Note (c, p, v)\n"
                                     "end\n";

    for (const int together : { 1, 2, 5 })
    {
        SCOPED_TRACE (::testing::Message() << together << " notes a block");
        auto rig = makeRig (makingScript, 100000);
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        const auto heard = playLine (rig, 15, together);
        EXPECT_EQ (heard.starts, linePitches (15)) << "every note, in order";
        EXPECT_EQ (heard.hanging(), 0);
        EXPECT_TRUE (rig.console().isEmpty()) << rig.console().joinIntoString ("\n");
        EXPECT_EQ (rig.machine->getLostDeferredEvents(), 0);
    }
}
