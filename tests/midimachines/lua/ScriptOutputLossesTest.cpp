// What a script machine's output cannot carry, as the player runs it block by block: a script that
// floods its output with control changes leaves the machine the ceiling of a frame's MIDI (what
// came from upstream first), its notes whole, and the drops said once, on the console and in the
// log, naming the script, without passing the count on down the rack; the budget still bounds the
// calls whatever the ceiling drops; and a script whose notes fill the 32-note output has the notes
// it refuses said once, whether they came through Note or passed through.

#include "support/AllocationGuard.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using fixtures::note;
using fixtures::ScriptBlocks;

namespace
{
juce::StringArray lossLogOf (LuaMidiProcessor& machine)
{
    juce::StringArray lines;
    for (juce::String line; machine.popLogLine (line);)
        lines.add (line);
    return lines;
}

juce::String lossScriptPrefix (const fixtures::ScriptMachine& rig, const juce::String& name)
{
    return "Script \"" + name + "\" (" + rig.folder.get().getChildFile (name + ".lua").getFullPathName() + "): ";
}
} // namespace

TEST (ScriptOutputLosses, AFloodLeavesTheCeilingWithEveryNoteAndIsSaidOnce)
{
    ScriptBlocks rig ("function OnFrame () for i = 1, 2000 do Control (1, 7, i % 128) end end",
                      fixtures::countedLimits(), "Flood.lua");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    rig.input.midiDropped = 5; // dropped upstream, and said there
    constexpr int ceiling = TarvexFrame::maxMidiMessages;

    const auto upstream = juce::MidiMessage::controllerEvent (2, 1, 127);
    EXPECT_EQ (rig.block ({ note (1, 40, 1) }, { upstream }), (std::vector<int> { 40 }));
    auto midi = rig.midiOut();
    ASSERT_EQ (midi.size(), (size_t) TarvexFrame::maxMidiMessages);
    EXPECT_EQ (midi[0], (std::vector<int> { 0xb1, 1, 127 })) << "what came from upstream goes first";
    EXPECT_EQ (midi[1], (std::vector<int> { 0xb0, 7, 1 }));
    EXPECT_EQ (rig.machine->outputFrame.midiDropped, 5) << "the machine says its own drops";

    EXPECT_EQ (rig.block ({ note (1, 40, 2) }), (std::vector<int> { 40 }));
    EXPECT_EQ (rig.midiOut().size(), (size_t) TarvexFrame::maxMidiMessages);
    EXPECT_TRUE (rig.block ({}).empty()) << "the note's end is not held back";
    EXPECT_EQ (rig.machine->getOutputLosses().getDroppedMidi(), (2001 - ceiling) + 2 * (2000 - ceiling));

    const auto said = juce::String ((2001 - ceiling) + 2 * (2000 - ceiling)) + " " + TarvexFrame::midiCeilingNotice();
    EXPECT_EQ (lossLogOf (*rig.machine), juce::StringArray (lossScriptPrefix (rig, "Flood") + said));
    EXPECT_EQ (rig.console(), juce::StringArray (said));

    rig.block ({ note (1, 41, 1) });
    EXPECT_TRUE (lossLogOf (*rig.machine).isEmpty()) << "later drops are only counted";

    // A flooded block takes nothing from the heap.
    rig.machine->releaseRetired();
    rig.input.notes = { note (1, 41, 2) };
    EXPECT_NO_HEAP_TRAFFIC (rig.machine->process (rig.audio, &rig.input));
    EXPECT_EQ (rig.midiOut().size(), (size_t) TarvexFrame::maxMidiMessages);
}

TEST (ScriptOutputLosses, TheBudgetBoundsTheCallsWhateverTheCeilingDrops)
{
    ScriptBlocks rig ("calls = 0 function OnFrame () calls = 0 while true do Control (1, 7, 5) calls = calls + 1 end "
                      "end",
                      fixtures::countedLimits());
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    for (int block = 0; block < 3; ++block)
    {
        EXPECT_EQ (rig.block ({ note (1, 40, block + 1) }), (std::vector<int> { 40 }));
        EXPECT_EQ (rig.midiOut().size(), (size_t) TarvexFrame::maxMidiMessages);
        const auto calls = rig.machine->getAPI()->peekNumberGlobal ("calls");
        EXPECT_GT (calls, 1000.0);
        EXPECT_LT (calls, fixtures::countedLimits().blockInstructions / 4.0)
            << "a dropped message costs the script its call";
    }

    EXPECT_TRUE (rig.console().joinIntoString ("\n").contains ("stopped: ran past the 100000 Lua instructions"));
}

TEST (ScriptOutputLosses, NotesRefusedByAFullOutputAreSaidOnce)
{
    const struct
    {
        const char* what;
        const char* script;
        int refused; // after the two blocks
    } cases[] = {
        { "the script's own Note",
          "function OnNote (c, p, v) Note (c, p, v) end\n"
          "function OnFrame () for p = 90, 121 do Note (2, p, 100) end end",
          3 }, // 121 twice (40 took its place first), and 41
        { "notes passing through", "function OnFrame () for p = 90, 121 do Note (2, p, 100) end end", 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptBlocks rig (c.script, fixtures::countedLimits(), "Full.lua");
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        EXPECT_EQ (rig.block ({ note (1, 40, 1) }).size(), (size_t) TarvexFrame::maxNotes);
        const auto second = rig.block ({ note (1, 40, 2), note (1, 41, 1) });
        EXPECT_EQ (std::count (second.begin(), second.end(), 41), 0) << "41 finds the output full";
        EXPECT_EQ (rig.machine->getOutputLosses().getRefusedNoteStarts(), c.refused);

        const auto said = juce::String (c.refused) + " " + ScriptOutputLosses::fullOutputNotice();
        EXPECT_EQ (lossLogOf (*rig.machine), juce::StringArray (lossScriptPrefix (rig, "Full") + said));
        EXPECT_EQ (rig.console(), juce::StringArray (said));

        rig.block ({ note (1, 42, 1) });
        EXPECT_TRUE (lossLogOf (*rig.machine).isEmpty());
    }
}
