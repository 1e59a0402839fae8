// A script its bounds stop again and again is switched off: during play, once its calls were
// stopped in ScriptSwitchOff::stoppedBlocksToSwitchOff blocks in a row (of the blocks that called
// it), and off the audio thread once a call was stopped by its processor time. From then on none of
// its callbacks runs: its machine passes its input through, its own notes ended, and the switch-off
// is said once, on the console and in the log, in words for the script's author. Offline the
// instruction count decides, so the script is switched off at the same block every time; a script
// that finishes a call between its stops stays on, and a stop of a call by its instruction count
// off the audio thread switches nothing off.

#include "support/AllocationGuard.h"
#include "support/HeardMidi.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using fixtures::HeardMidi;
using fixtures::note;

namespace
{
constexpr int inARow = ScriptSwitchOff::stoppedBlocksToSwitchOff;

/** The machine's lines for the log, oldest first. */
juce::StringArray logOf (LuaMidiProcessor& machine)
{
    juce::StringArray lines;
    for (juce::String line; machine.popLogLine (line);)
        lines.add (line);
    return lines;
}
} // namespace

TEST (ScriptSwitchOff, AScriptStoppedInBlockAfterBlockIsSwitchedOffOnceAndItsMachinePassesItsNotesThrough)
{
    // The script plays each note an octave up and loops without end in every frame.
    fixtures::ScriptBlocks rig ("function OnNote (c, p, v) Note (c, p + 12, v) end\n"
                                "function OnFrame () while true do end end\n");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    auto& api = *rig.machine->getAPI();
    HeardMidi heard;
    int switchedOffAt = -1;

    // E held for 30 blocks, then G for 10, then nothing.
    for (int block = 0; block < 50; ++block)
    {
        const auto notes = block < 30   ? std::vector<TrackedNote> { note (1, 40, block + 1) }
                           : block < 40 ? std::vector<TrackedNote> { note (1, 43, block - 29) }
                                        : std::vector<TrackedNote> {};
        rig.input.notes = notes;
        {
            const AllocationGuard guard;
            rig.machine->process (rig.audio, &rig.input);
            EXPECT_EQ (guard.allocations() + guard.frees(), 0) << "block " << block;
        }

        heard.hear (rig.machine->outputFrame);

        if (switchedOffAt < 0 && api.isSwitchedOff())
            switchedOffAt = block;
    }

    // The count of instructions stops every frame: the 16th block switches the script off. Its
    // octave ends there, the held E sounds instead, and G passes through as it is.
    EXPECT_EQ (switchedOffAt, inARow - 1);
    EXPECT_EQ (heard.starts, (std::vector<int> { 52, 40, 43 }));
    EXPECT_EQ (heard.hanging(), 0);

    const auto console = rig.console();
    ASSERT_EQ (console.size(), 2) << console.joinIntoString ("\n");
    EXPECT_TRUE (console[0].endsWith ("stopped: ran past the 100000 Lua instructions of an audio block")) << console[0];
    EXPECT_EQ (console[1],
               "The script is switched off: its calls were stopped at their limit in " + juce::String (inARow)
                   + " audio blocks in a row. Its callbacks are no longer called, and the machine passes its notes "
                     "through until the script or its patch is loaded again.");

    const auto log = logOf (*rig.machine);
    ASSERT_EQ (log.size(), 2) << log.joinIntoString ("\n");
    EXPECT_TRUE (log[0].startsWith ("Script \"Script\" (")) << log[0];
    EXPECT_TRUE (log[0].contains (", line 2: stopped:")) << log[0];
    EXPECT_TRUE (log[1].endsWith ("): " + console[1])) << log[1];
    EXPECT_EQ (api.getRepeatedErrors(), inARow - 1) << "no call after the switch-off";
}

TEST (ScriptSwitchOff, TheNotesTheMachinePassedThroughSoundOnAsTheScriptIsSwitchedOff)
{
    // No OnNote: the machine passes its notes through all along, the switch-off changes nothing.
    fixtures::ScriptBlocks rig ("function OnFrame () while true do end end\n");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    HeardMidi heard;

    for (int block = 0; block < 3 * inARow; ++block)
    {
        rig.block (block < 2 * inARow ? std::vector<TrackedNote> { note (1, 40, block + 1) }
                                      : std::vector<TrackedNote> {});
        heard.hear (rig.machine->outputFrame);
    }

    EXPECT_TRUE (rig.machine->getAPI()->isSwitchedOff());
    EXPECT_EQ (heard.starts, std::vector<int> { 40 }) << "started once";
    EXPECT_EQ (heard.hanging(), 0);
}

TEST (ScriptSwitchOff, AScriptThatFinishesACallBetweenItsStopsStaysOn)
{
    const struct
    {
        const char* description;
        const char* script;
        int callingEvery; // the blocks a note starts or ends in, one of every this many
        bool switchedOff;
    } cases[] = {
        { "a finished frame after each 15 stopped ones",
          "n = 0 function OnFrame () n = n + 1 if n % 16 ~= 0 then while true do end end end", 1, false },
        { "a finished frame after each stopped one",
          "n = 0 function OnFrame () n = n + 1 if n % 2 == 0 then while true do end end end", 1, false },
        { "every call stopped, blocks without a call between them",
          "function OnNote (c, p, v) Note (c, p, v) while true do end end", 3, true },
        { "an error in every frame, which is no stop", "function OnFrame () error ('every frame') end", 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        fixtures::ScriptBlocks rig (c.script);
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        // A new note each time, held until the next.
        int notes = 0;
        for (int block = 0; block < 6 * inARow * c.callingEvery; ++block)
        {
            if (block % c.callingEvery == 0)
                ++notes;
            rig.block ({ note (1, 40 + notes % 12, block % c.callingEvery + 1) });
        }

        EXPECT_EQ (rig.machine->getAPI()->isSwitchedOff(), c.switchedOff);
    }
}

namespace
{
/** A machine whose OnStart (or a file's OnFileLoaded) compares two strings of 4 MB without end,
    and whose OnNote would loop: its call's processor time, 100 ms past what the strings take to
    make, stops it. */
std::string endlessCompare (const char* callback)
{
    return std::string ("a = ('x'):rep (4e6) b = a:sub (1)\nfunction ") + callback
           + " () while true do local r = a == b end end\n"
             "function OnNote (c, p, v) while true do end end\n";
}

LuaLimits callBoundLimits()
{
    auto limits = fixtures::testLimits();
    limits.memoryBytes = 32u << 20;
    limits.callInstructions = 20000000;
    limits.callProcessorMs = 100.0;
    return limits;
}
} // namespace

TEST (ScriptSwitchOff, ACallOffTheAudioThreadStoppedByItsProcessorTimeSwitchesTheScriptOff)
{
    const juce::File folder = fixtures::makeTemporaryFolder ("pelvanore-switch-off-");
    const auto notes = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("E1\nG1\n"));

    for (const char* callback : { "OnStart", "OnFileLoaded" })
    {
        SCOPED_TRACE (callback);

        // The widget is made at the top level, where it reaches no one: OnStart makes it.
        fixtures::ScriptBlocks rig ("function OnStart () File ('notes') end\n" + endlessCompare (callback),
                                    callBoundLimits());
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        if (std::string (callback) == "OnFileLoaded")
        {
            EXPECT_FALSE (rig.machine->getAPI()->isSwitchedOff());
            rig.machine->setParameterText (0, notes.getFullPathName());
        }

        EXPECT_TRUE (rig.machine->getAPI()->isSwitchedOff());
        const auto console = rig.console();
        ASSERT_EQ (console.size(), 2) << console.joinIntoString ("\n");
        EXPECT_TRUE (console[0].endsWith ("stopped: the script ran longer than 20000000 Lua instructions"))
            << console[0];
        EXPECT_EQ (console[1], "The script is switched off: " + juce::String (callback)
                                   + " was stopped at its limit of 100 ms of processor time. Its callbacks are no "
                                     "longer called, and the machine passes its notes through until the script or "
                                     "its patch is loaded again.");

        // OnNote, which would loop, is not called: the note passes through.
        EXPECT_EQ (rig.block ({ note (1, 40, 1) }), std::vector<int> { 40 });
        EXPECT_TRUE (rig.console().isEmpty());
    }

    folder.deleteRecursively();
}

TEST (ScriptSwitchOff, AStopByTheInstructionCountOffTheAudioThreadSwitchesNothingOff)
{
    fixtures::ScriptBlocks rig ("function OnStart () while true do end end\n"
                                "function OnNote (c, p, v) Note (c, p + 12, v) end\n",
                                fixtures::countedLimits());
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    EXPECT_FALSE (rig.machine->getAPI()->isSwitchedOff());
    EXPECT_EQ (rig.console().size(), 1);
    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), std::vector<int> { 52 });
}
