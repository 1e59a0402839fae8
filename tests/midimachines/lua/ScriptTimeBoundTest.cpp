// A callback's single steps that the instruction count does not see, played as a host plays them.
// In live play the clock bounds the block's callbacks as well: a loop of steps that each read a
// whole large value the script made at load (two long strings compared, a long string looked up
// as a key, a chain of colliding number keys searched, a large emptied table walked with next)
// stops with the block's error once the block's share of time is spent, where the instruction
// count alone would let it run for hundreds of milliseconds; the note it sent first stays. An
// offline render keeps the instruction count as its rule, so that steps within the budget run to
// their end whatever they take, and the same steps without end stop once the block's callbacks
// have run for their share of the render thread's processor time. The calls on the message
// thread (the main chunk, OnStart) are bounded the same way: the same steps without end stop once
// the call has run for its processor time, and a call that runs most of its instruction budget
// runs to its end. In any play, live or offline, coroutines resumed by the thousand pay for what
// they run before their first count hook, and table.unpack pays for the values it puts on the
// stack.

#include "support/HeavyScriptSteps.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

namespace
{
constexpr double blockMs = 5.8;
constexpr const char* stopped = "stopped: ran past the 100000 Lua instructions of an audio block";

/** The default limits (64 MB): the values are made at load, where a call may run long. */
LuaLimits liveLimits()
{
    return LuaLimits();
}

/** One block of blockMs with one OnNote call, the block's lock held throughout (waited for: the
    collector's thread, which also takes it, may hold it for a moment first). */
void playNote (LuaAPI& api, double ms = blockMs)
{
    const juce::ScopedLock held (api.getScriptLock());
    api.beginOutputBlock();
    api.tryBeginRenderBlock (ms);
    api.callNote (1, 60, 100, 0.0);
    api.endRenderBlock();
}

/** A script that makes its values at load, then, in OnNote, sends its note (and sets `sentNote` to
    1) and takes `steps` steps, counting them. */
std::string countingScript (const std::string& setUp, const std::string& step, int steps)
{
    return setUp + "\ncount = 0\nfunction OnNote (c, p, v)\n  Note (c, p, v)\n  sentNote = 1\n  for i = 1, "
           + std::to_string (steps) + " do\n    local r = " + step + "\n    count = count + 1\n  end\nend\n";
}

// The heavy steps' values: strings of 4 MB, a table of 2^18 slots.
constexpr long heavyBytes = 4000000;
constexpr long heavySlots = 1L << 18;

/** The processor time, in milliseconds, the step's values take to make at load (the chain of
    colliding keys about a second, being made one search along it at a time). */
double setUpMs (const fixtures::HeavyScriptStep& heavy)
{
    fixtures::ScriptRig rig ("local began = os.clock ()\n" + fixtures::heavyStepSetUp (heavy, heavyBytes, heavySlots)
                                 + "\nsetUpMs = (os.clock () - began) * 1000\n",
                             LuaLimits());
    return rig.api.getNumberGlobal ("setUpMs").value_or (0.0);
}
} // namespace

TEST (ScriptTimeBound, InLivePlayStepsThatReadLargeValuesEndWithTheBlocksShareOfTime)
{
    for (const auto& heavy : fixtures::heavyScriptSteps)
    {
        SCOPED_TRACE (heavy.description);

        // A machine that holds this thread up past the block's share of time before the call has
        // sent its note, in both blocks it is made in, leaves nothing to show of the note: the
        // case is played again (with a fresh script), a few times at most.
        bool noteReached = false;
        for (int attempt = 1; attempt <= 5 && ! noteReached; ++attempt)
        {
            SCOPED_TRACE (attempt);
            fixtures::ScriptBlocks rig (
                countingScript (fixtures::heavyStepSetUp (heavy, heavyBytes, heavySlots), heavy.step, 1000),
                liveLimits(), "Script.lua", true);
            ASSERT_NE (rig.machine, nullptr) << rig.error;

            // The clock stops the call; the first time it is made again in the next block (the
            // thread may have been held up), where it stops again, keeps its note and is said. (A
            // block may also find the script busy between blocks, and the call waits for the next.)
            auto& api = *rig.machine->getAPI();
            std::vector<int> sent;
            juce::StringArray console;
            for (int block = 1; block <= 10 && console.isEmpty(); ++block)
            {
                api.setNumberGlobal ("sentNote", 0.0);
                sent = rig.block ({ fixtures::note (1, 60, block) });
                console = rig.console();
            }

            // A thousand steps are a few thousand instructions, well within the blocks' budgets:
            // the clock stopped them.
            EXPECT_LT (api.getNumberGlobal ("count").value_or (-1.0), 1000.0);
            ASSERT_EQ (console.size(), 1) << console.joinIntoString ("\n");
            EXPECT_TRUE (console[0].endsWith (stopped)) << console[0];

            noteReached = api.getNumberGlobal ("sentNote") == 1.0;
            EXPECT_EQ (sent, noteReached ? std::vector<int> { 60 } : std::vector<int> {});
        }

        EXPECT_TRUE (noteReached) << "no call got as far as its note";
    }
}

TEST (ScriptTimeBound, InLivePlayAStepOverSmallValuesRunsToItsEnd)
{
    // The same thousand steps over short values, in a block long enough for any machine's pace.
    fixtures::ScriptRig rig (countingScript ("a = ('x'):rep (40) b = ('x'):rep (40)", "a == b", 1000), liveLimits(),
                             true);
    ASSERT_TRUE (rig.loaded) << rig.error;

    playNote (rig.api, fixtures::unhurriedBlockMs);

    EXPECT_EQ (rig.api.getNumberGlobal ("count"), 1000.0);
    EXPECT_TRUE (rig.console().isEmpty());
}

TEST (ScriptTimeBound, OfflineStepsWithinTheInstructionBudgetRunToTheirEnd)
{
    // The renderer's and a host's bounce: the same steps run to their end, as the instruction
    // count says, whatever time they take within the processor time of the block. Each step reads
    // 200 KB, so the count's hook reads the clock every few dozen instructions, and the fifty take
    // a tenth of the block's processor time even where a sanitizer checks every byte compared
    // (steps of 2 MB took all of it there on a loaded machine).
    fixtures::ScriptRig rig (countingScript ("a = ('x'):rep (1e5) b = ('x'):rep (1e5)", "a == b", 50), liveLimits());
    ASSERT_TRUE (rig.loaded) << rig.error;

    rig.api.beginBlock (blockMs);
    rig.api.callNote (1, 60, 100, 0.0);

    EXPECT_EQ (rig.api.getNumberGlobal ("count"), 50.0);
    EXPECT_TRUE (rig.console().isEmpty());
}

TEST (ScriptTimeBound, OfflineStepsWithoutEndStopOnceTheBlockHasRunForItsProcessorTime)
{
    // Each heavy step in a loop without end, which the instruction count alone would let run for
    // minutes: the block's 20 ms of processor time stop it with the block's error, its note sent.
    for (const auto& heavy : fixtures::heavyScriptSteps)
    {
        SCOPED_TRACE (heavy.description);
        fixtures::ScriptRig rig (fixtures::heavyStepSetUp (heavy, heavyBytes, heavySlots)
                                     + "\nfunction OnNote (c, p, v)\n  Note (c, p, v)\n  while true do local r = "
                                     + heavy.step + " end\nend\n",
                                 liveLimits());
        ASSERT_TRUE (rig.loaded) << rig.error;
        ASSERT_EQ (rig.api.getInterpreter().getLimits().offlineBlockMs, 20.0);

        rig.api.beginBlock (blockMs);
        rig.api.callNote (1, 60, 100, 0.0);

        EXPECT_TRUE (rig.api.getInterpreter().wasStoppedByClock());
        const auto console = rig.console();
        ASSERT_EQ (console.size(), 1) << console.joinIntoString ("\n");
        EXPECT_TRUE (console[0].endsWith (stopped)) << console[0];
        EXPECT_EQ (fixtures::pitchesOf (rig.frame.notes), (std::vector<int> { 60 }));
    }
}

TEST (ScriptTimeBound, OnTheMessageThreadStepsWithoutEndStopOnceTheCallHasRunForItsProcessorTime)
{
    // Each heavy step in a loop without end, in the main chunk and in OnStart: within the call's
    // 20 000 000 instructions the loop would take millions of steps, minutes to hours of the
    // thread's time. The call's processor time (here a test's: 200 ms past one and a half times
    // what the values take to make) stops it, after some thousands of steps, with the error the
    // instruction budget's stop gives, at the loop's line (the console names the chunk before it).
    const juce::String callStopped = "stopped: the script ran longer than 20000000 Lua instructions";

    for (const auto& heavy : fixtures::heavyScriptSteps)
    {
        LuaLimits limits;
        limits.callProcessorMs = 200.0 + 1.5 * setUpMs (heavy);

        for (const bool inStart : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << heavy.description << (inStart ? ", in OnStart" : ", at load"));

            // The set-up takes lines 1 and 2; the loop is on line 3 at load, on line 4 in OnStart.
            const std::string loop =
                std::string ("count = 0 while true do local r = ") + heavy.step + " count = count + 1 end\n";
            const std::string script = fixtures::heavyStepSetUp (heavy, heavyBytes, heavySlots) + "\n"
                                       + (inStart ? "function OnStart ()\n" + loop + "end\n" : loop)
                                       + "function OnNote (c, p, v) Note (c, p, v) end\n";
            fixtures::ScriptRig rig (script, limits);

            if (inStart)
            {
                ASSERT_TRUE (rig.loaded) << rig.error;
                juce::String description, link;
                rig.api.callStart (description, link, 0.0);

                // A stop by the call's processor time switches the script off (ScriptSwitchOffTest).
                const auto console = rig.console();
                ASSERT_EQ (console.size(), 2) << console.joinIntoString ("\n");
                EXPECT_TRUE (console[0].endsWith ("]:4: " + callStopped)) << console[0];
                EXPECT_TRUE (console[1].startsWith ("The script is switched off: OnStart was stopped")) << console[1];
            }
            else
            {
                EXPECT_FALSE (rig.loaded);
                EXPECT_EQ (rig.error, "3: " + callStopped);
            }

            const double count = rig.api.getNumberGlobal ("count").value_or (-1.0);
            EXPECT_GT (count, 0.0);
            EXPECT_LT (count, 100000.0) << "the instruction count would have let millions of steps run";
        }
    }
}

TEST (ScriptTimeBound, OnTheMessageThreadACallThatRunsMostOfItsInstructionBudgetRunsToItsEnd)
{
    // The machine's own limits: 16 000 000 instructions of a loop (a for loop's step and an
    // addition, eight million times), beside a string of 16 MB that makes the clock be read more
    // often, at load and in OnStart; the processor time's bound is far past what they take.
    const std::string sum = "local x = 0 for i = 1, 8e6 do x = x + i end";
    const std::string script = "s = ('x'):rep (16 * 2^20)\n" + sum + " loaded = x\nfunction OnStart () " + sum
                               + " started = x end\nfunction OnNote (c, p, v) Note (c, p, v) end\n";
    fixtures::ScriptRig rig (script, LuaLimits());
    ASSERT_TRUE (rig.loaded) << rig.error;

    juce::String description, link;
    EXPECT_TRUE (rig.api.callStart (description, link, 0.0));

    const double total = 8.0e6 * (8.0e6 + 1.0) / 2.0;
    EXPECT_EQ (rig.api.getNumberGlobal ("loaded"), total);
    EXPECT_EQ (rig.api.getNumberGlobal ("started"), total);
    EXPECT_TRUE (rig.console().isEmpty());
}

TEST (ScriptTimeBound, ResumedCoroutinesPayForWhatTheirCountDoesNotSee)
{
    // 20 000 coroutines made at load, each running about 900 instructions a resume: fewer than
    // one count hook's worth each. Live or offline, the budget stops them after about a hundred.
    const struct
    {
        const char* name;
        const char* make;   // a coroutine of the function f
        const char* resume; // coroutine i
    } kinds[] = {
        { "coroutine.wrap", "coroutine.wrap (f)", "coroutines[i] ()" },
        { "coroutine.resume", "coroutine.create (f)", "coroutine.resume (coroutines[i])" },
    };

    for (const auto& kind : kinds)
        for (const bool live : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << kind.name << (live ? ", live" : ", offline"));
            const std::string script =
                std::string ("local function f () while true do local x = 0 for i = 1, 300 do x = x + i end "
                             "coroutine.yield () end end\n"
                             "coroutines = {} for i = 1, 20000 do coroutines[i] = ")
                + kind.make + " end\ncount = 0\nfunction OnNote (c, p, v)\n  Note (c, p, v)\n  for i = 1, 20000 do "
                + kind.resume + " count = count + 1 end\nend\n";
            fixtures::ScriptRig rig (script, liveLimits(), live);
            ASSERT_TRUE (rig.loaded) << rig.error;

            playNote (rig.api, live ? fixtures::unhurriedBlockMs : blockMs);

            const double count = rig.api.getNumberGlobal ("count").value_or (-1.0);
            EXPECT_GT (count, 0.0);
            EXPECT_LT (count, 200.0) << "each resume pays for about a thousand instructions";
            const auto console = rig.console();
            ASSERT_EQ (console.size(), 1) << console.joinIntoString ("\n");
            EXPECT_TRUE (console[0].endsWith (stopped)) << console[0];
        }
}

TEST (ScriptTimeBound, UnpackingALargeListIsPaidBeforeItIsDone)
{
    // The stack grown at load, so that no allocation of the call's shows the work.
    const std::string script = "t = {} for i = 1, 200000 do t[i] = i end\n"
                               "loaded = select ('#', table.unpack (t))\n"
                               "count = 0\n"
                               "function OnNote (c, p, v) Note (c, p, v) count = select ('#', table.unpack (t)) end\n";
    fixtures::ScriptRig rig (script, liveLimits());
    ASSERT_TRUE (rig.loaded) << rig.error;
    EXPECT_EQ (rig.api.getNumberGlobal ("loaded"), 200000.0);

    rig.api.beginBlock (blockMs);
    rig.api.callNote (1, 60, 100, 0.0);

    EXPECT_EQ (rig.api.getNumberGlobal ("count"), 0.0);
    const auto console = rig.console();
    ASSERT_EQ (console.size(), 1) << console.joinIntoString ("\n");
    EXPECT_TRUE (console[0].endsWith (stopped)) << console[0];
    EXPECT_EQ (fixtures::pitchesOf (rig.frame.notes), (std::vector<int> { 60 }));
}

TEST (ScriptTimeBound, ANoteWhoseBlockHasNoTimeLeftWaitsWholeOnceAndACallTheClockStopsIsNeverMadeAgain)
{
    // The first block's share of time is spent at once (as when the thread was held up before
    // the call): the call is not begun, and is made whole in the next block, whose share holds it.
    // When the next block is as short, the call runs there, is stopped before its note, is said,
    // and is never made again.
    const std::string script = "calls = 0\n"
                               "function OnNote (c, p, v)\n"
                               "  calls = calls + 1\n"
                               "  local x = 0 for i = 1, 1000 do x = x + i end\n"
                               "  Note (c, p, v)\n"
                               "end\n";

    for (const bool secondHolds : { true, false })
    {
        SCOPED_TRACE (secondHolds ? "the next block holds it" : "the next block is as short");
        fixtures::ScriptBlocks rig (script, liveLimits(), "Script.lua", true);
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        rig.input.frameDuration = 0.001f;
        EXPECT_TRUE (rig.block ({ fixtures::note (1, 40, 1) }).empty());
        EXPECT_EQ (rig.machine->getAPI()->getNumberGlobal ("calls"), 0.0);
        EXPECT_TRUE (rig.console().isEmpty()) << "waits, not said";

        rig.input.frameDuration = secondHolds ? (float) fixtures::unhurriedBlockMs : 0.001f;
        const auto second = rig.block ({ fixtures::note (1, 40, 2) });
        EXPECT_EQ (rig.machine->getAPI()->getNumberGlobal ("calls"), 1.0);

        rig.input.frameDuration = (float) fixtures::unhurriedBlockMs;
        const auto third = rig.block ({ fixtures::note (1, 40, 3) });
        EXPECT_EQ (rig.machine->getAPI()->getNumberGlobal ("calls"), 1.0) << "never made again";

        if (secondHolds)
        {
            EXPECT_EQ (second, (std::vector<int> { 40 }));
            EXPECT_TRUE (rig.console().isEmpty());
        }
        else
        {
            EXPECT_TRUE (second.empty());
            EXPECT_TRUE (third.empty());
            const auto console = rig.console();
            ASSERT_EQ (console.size(), 1);
            EXPECT_TRUE (console[0].endsWith (stopped)) << console[0];
        }
    }
}
