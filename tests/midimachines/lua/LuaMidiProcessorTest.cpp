// The script machine block by block, as the player runs it: events the script has no callback for
// pass through, the script's own notes leave the machine, a key struck again ends and starts in one
// block, notes a message-thread callback sends arrive at the next block, a callback that loops or
// raises costs that block only, steady-state blocks allocate nothing, its state holds its script,
// and the message thread may use the script while blocks run.

#include "support/AllocationGuard.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using fixtures::bytesOf;
using fixtures::note;
using fixtures::pitchesOf;
using fixtures::ScriptMachine;

namespace
{
const std::string octave = "function OnNote (c, p, v) Note (c, p + 12, v) end";

using Blocks = fixtures::ScriptBlocks;

std::vector<int> agesOf (const std::vector<TrackedNote>& notes)
{
    std::vector<int> ages;
    for (const auto& n : notes)
        ages.push_back (n.frames);
    return ages;
}
} // namespace

TEST (LuaMidiProcessor, WithoutCallbacksNotesBendsAndControllersPassThrough)
{
    Blocks rig ("x = 1");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    EXPECT_EQ (rig.block ({ note (1, 40, 1, 90.0f, 40.3f) },
                          { juce::MidiMessage::controllerEvent (1, 7, 9), juce::MidiMessage::pitchWheel (1, 9000) }),
               (std::vector<int> { 40 }));
    EXPECT_EQ (agesOf (rig.output()), (std::vector<int> { 1 }));
    EXPECT_FLOAT_EQ (rig.output()[0].pitchHistory.latest(), 40.3f);
    EXPECT_EQ (rig.midiOut().size(), 2u);

    EXPECT_EQ (rig.block ({ note (1, 40, 2) }), (std::vector<int> { 40 }));
    EXPECT_EQ (agesOf (rig.output()), (std::vector<int> { 2 }));
    EXPECT_TRUE (rig.midiOut().empty());

    EXPECT_TRUE (rig.block ({}).empty());
}

TEST (LuaMidiProcessor, TheScriptsNotesLeaveTheMachineAndAKeyStruckAgainStartsAgain)
{
    Blocks rig (octave);
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), (std::vector<int> { 52 }));
    EXPECT_EQ (agesOf (rig.output()), (std::vector<int> { 1 }));
    EXPECT_EQ (rig.block ({ note (1, 40, 2) }), (std::vector<int> { 52 }));
    EXPECT_EQ (agesOf (rig.output()), (std::vector<int> { 2 }));

    // Struck again: the key ends and starts in the same block, so the note is new again.
    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), (std::vector<int> { 52 }));
    EXPECT_EQ (agesOf (rig.output()), (std::vector<int> { 1 }));

    EXPECT_TRUE (rig.block ({}).empty());

    Blocks silent ("function OnNote () end");
    EXPECT_TRUE (silent.block ({ note (1, 40, 1) }).empty());
}

TEST (LuaMidiProcessor, ANoteOffForChannelZeroEndsTheFirstNoteOfItsPitch)
{
    Blocks rig ("x = 1");
    rig.machine->noteOn (2, 40, 100);
    rig.machine->noteOn (3, 40, 100);
    rig.machine->noteOn (0, 40, 0);
    ASSERT_EQ (rig.output().size(), 1u);
    EXPECT_EQ (rig.output()[0].channel, 3);
}

TEST (LuaMidiProcessor, NotesAndControllersSentOnTheMessageThreadArriveAtTheNextBlock)
{
    Blocks rig ("function OnStart () Note (1, 50, 90) Control (1, 7, 3) end "
                "function OnFileLoaded (name, lines) Note (2, tonumber (lines[0]), 80) end");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    EXPECT_TRUE (rig.output().empty());

    EXPECT_EQ (rig.block ({}), (std::vector<int> { 50 }));
    EXPECT_EQ (agesOf (rig.output()), (std::vector<int> { 1 }));
    EXPECT_EQ (rig.midiOut(), (std::vector<std::vector<int>> { { 0xb0, 7, 3 } }));

    rig.machine->getAPI()->callFileLoaded ("notes.txt", { "64" });
    EXPECT_EQ (rig.output().size(), 1u);
    EXPECT_EQ (rig.block ({}), (std::vector<int> { 50, 64 }));
    EXPECT_EQ (agesOf (rig.output()), (std::vector<int> { 2, 1 }));
    EXPECT_TRUE (rig.midiOut().empty());
}

TEST (LuaMidiProcessor, ALoopingOrFailingCallbackCostsItsBlockAndTheMachineGoesOn)
{
    Blocks looping (octave + " function OnFrame () while true do end end");
    ASSERT_NE (looping.machine, nullptr) << looping.error;

    for (int block = 0; block < 3; ++block)
    {
        EXPECT_EQ (looping.block ({ note (1, 40 + block, 1) }), (std::vector<int> { 52 + block }));
        // Said for the first block; the same stop again is counted.
        const auto lines = looping.console();
        ASSERT_EQ (lines.size(), block == 0 ? 1 : 0);
        if (block == 0)
            EXPECT_TRUE (lines[0].contains ("stopped: ran past the 100000 Lua instructions")) << lines[0];
    }
    EXPECT_EQ (looping.machine->getAPI()->getRepeatedErrors(), 2);

    // A note handler that raises: one line for its place, however often it raises there, and the
    // rest of the MIDI keeps flowing.
    Blocks failing ("function OnNote (c, p, v) Note (c, p, v) error ('after the note') end "
                    "function OnFrame (notes) Control (1, 11, #notes) end");
    ASSERT_NE (failing.machine, nullptr) << failing.error;

    EXPECT_EQ (failing.block ({ note (1, 40, 1), note (1, 45, 1) }, { juce::MidiMessage::controllerEvent (1, 7, 9) }),
               (std::vector<int> { 40, 45 }));
    EXPECT_EQ (failing.midiOut(), (std::vector<std::vector<int>> { { 0xb0, 7, 9 }, { 0xb0, 11, 2 } }));
    const auto lines = failing.console();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].endsWith (":1: after the note"));

    EXPECT_TRUE (failing.block ({}).empty());
    EXPECT_EQ (failing.console().size(), 0);
    EXPECT_EQ (failing.machine->getAPI()->getRepeatedErrors(), 3);
}

TEST (LuaMidiProcessor, BlocksDoNotAllocateFromTheFirstOn)
{
    // Notes start, end and bend; the script answers with notes, bends, controllers, text and
    // arithmetic on tables and strings, as a real script would.
    Blocks rig ("local count = 0 "
                "function OnNote (c, p, v) Note (c, p + 12, v) if v > 0 then Note (c, p + 19, v) "
                "  else Note (c, p + 19, 0) end end "
                "function OnBend (c, p, b) Bend (c, p + 12, b) end "
                "function OnControl (c, n, v) Control (c, n, v) end "
                "function OnFrame (notes, frame) "
                "  count = count + 1 "
                "  for i, n in ipairs (notes) do "
                "    Bend (n.channel, n.pitch, Lfo (4, n.duration) * 0.1) "
                "    Control (n.channel, 1, math.floor (Env ({ 0.1, 127, 0.2, 0 }, n.time))) "
                "  end "
                "  if count % 50 == 0 then Print ('frame ' .. count .. ' holds ' .. #notes .. ' notes') end "
                "end");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    // Six notes restarting every few blocks and wobbling in pitch, and a pedal going up and down.
    constexpr int performanceBlocks = 64;
    std::vector<std::vector<TrackedNote>> performance;
    for (int block = 0; block < performanceBlocks; ++block)
    {
        performance.emplace_back();
        for (int i = 0; i < 6; ++i)
            performance.back().push_back (note (1 + i % 2, 33 + 5 * i, 1 + (block + i) % (8 + 3 * i), 60.0f + (float) i,
                                                33.0f + 5.0f * (float) i + 0.2f * std::sin ((float) block)));
    }

    const auto play = [&] (int block) {
        rig.input.notes = performance[(size_t) (block % performanceBlocks)];
        rig.input.midi.clear();
        rig.input.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, block % 2 == 0 ? 127 : 0), 0);
        rig.machine->process (rig.audio, &rig.input);
    };

    // The engine's message-thread tick runs between blocks; it readies the arena a collection
    // that peaks later than before may need (string hashes, and so collections, differ per run).
    long allocations = 0;
    for (int block = 0; block < 3000; ++block)
    {
        {
            AllocationGuard guard;
            play (block);
            allocations += guard.allocations();
        }
        rig.machine->releaseRetired();
    }

    fixtures::consoleOf (*rig.machine->getAPI());
    const auto& pool = rig.machine->getAPI()->getInterpreter().getPool();
    const auto footprint = pool.footprintBytes();

    for (int block = 3000; block < 6000; ++block)
    {
        {
            AllocationGuard guard;
            play (block);
            allocations += guard.allocations();
        }
        rig.machine->releaseRetired();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_LE (pool.footprintBytes(), 2 * footprint) << "the script's memory keeps growing";
    EXPECT_EQ (fixtures::consoleOf (*rig.machine->getAPI()).size(), 60);
}

TEST (LuaMidiProcessor, AScriptThatRaisesOnEveryNoteAllocatesNothing)
{
    // Every note start and end raises, in each of the ways a script can fail during play; the
    // first error of a place is said, the rest are counted, and no block touches the heap, also
    // the block that switches off the script its budget stops at every note.
    const char* const failures[] = {
        "error ('after the note')",
        "error ('note ' .. p .. ' of ' .. c)",
        "local x = nil + p",
        "error ({ p })",
        "error (p)",
        "pcall (error, 'caught') error ('then raised')",
        "Print (setmetatable ({}, { __tostring = function () return {} end }))",
        "while true do end",
    };

    for (const char* failure : failures)
    {
        SCOPED_TRACE (failure);
        Blocks rig (std::string ("function OnNote (c, p, v) Note (c, p, v) ") + failure + " end");
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        // A new note every block: each block ends one note and starts the next.
        std::vector<std::vector<TrackedNote>> notes;
        for (int pitch = 40; pitch < 52; ++pitch)
            notes.push_back ({ note (1, pitch, 1) });

        const auto play = [&] (int block) {
            rig.input.notes = notes[(size_t) (block % 12)];
            rig.machine->process (rig.audio, &rig.input);
        };

        long allocations = 0, frees = 0;

        for (int block = 0; block < 1500; ++block)
        {
            {
                AllocationGuard guard;
                play (block);
                allocations += guard.allocations();
                frees += guard.frees();
            }
            rig.machine->releaseRetired();
        }

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (frees, 0);
        EXPECT_GE (rig.console().size(), 1);
        EXPECT_LE (rig.output().size(), 1u) << "the ends sent before each error stand";

        // An error is counted at every note; a script stopped at every note is switched off
        // after ScriptSwitchOff::stoppedBlocksToSwitchOff blocks, with no allocation either.
        const bool stopped = std::string (failure) == "while true do end";
        EXPECT_EQ (rig.machine->getAPI()->isSwitchedOff(), stopped);
        EXPECT_GE (rig.machine->getAPI()->getRepeatedErrors(),
                   stopped ? ScriptSwitchOff::stoppedBlocksToSwitchOff - 1 : 1000)
            << "each note's error was counted";
    }
}

TEST (LuaMidiProcessor, ItsStateHoldsItsScriptAndRestoresNothingElse)
{
    Blocks rig (octave);
    juce::MemoryBlock state ("old", 3);
    rig.machine->getState (state);

    const auto path = rig.machine->getScriptFile().getFullPathName();
    const std::string expected = std::string ("filename") + '\0' + path.toStdString() + '\0';
    EXPECT_EQ (state.toString().toStdString(), std::string (expected.c_str())); // the text up to the first zero
    EXPECT_EQ (std::string (static_cast<const char*> (state.getData()), state.getSize()), expected);

    // Another machine of the same script takes it; blocks that are not such a state change nothing.
    Blocks other (octave);
    other.machine->setState (state.getData(), (int) state.getSize());
    const std::string garbage[] = { "", "filename", std::string ("filename\0x\0parameters\0k\0\1\2", 24),
                                    std::string ("parameters\0", 11), "\xff\xfe\0\0" };
    for (const auto& bytes : garbage)
        other.machine->setState (bytes.data(), (int) bytes.size());
    other.machine->setState (nullptr, 10);
    EXPECT_EQ (other.block ({ note (1, 40, 1) }), (std::vector<int> { 52 }));

    // Without a binding there is nothing to save: the block keeps what it held.
    LuaMidiProcessor::Ptr unloaded (new LuaMidiProcessor (rig.machine->getScriptFile(), {}));
    juce::MemoryBlock kept ("kept", 4);
    unloaded->getState (kept);
    EXPECT_EQ (kept.toString(), "kept");
}

TEST (LuaMidiProcessor, DescribesItselfForTheCatalogueByItsScript)
{
    Blocks rig (octave);
    juce::PluginDescription description;
    rig.machine->fillPluginDescription (description);

    EXPECT_EQ (description.name, "Script");
    EXPECT_EQ (description.descriptiveName, "Script");
    EXPECT_EQ (description.pluginFormatName, "MidiMachine");
    EXPECT_EQ (description.category, "MidiMachine");
    EXPECT_EQ (description.manufacturerName, "Pelvanore");
    EXPECT_EQ (description.version, "1.0");
    EXPECT_EQ (description.fileOrIdentifier, rig.machine->getScriptFile().getFullPathName());
    EXPECT_EQ (description.lastFileModTime, juce::Time (2015, 1, 1, 1, 1, 0, 0, true));
    EXPECT_EQ (description.uniqueId, 0);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (rig.machine->getEditorKind(), EditorKind::parameters);
    EXPECT_EQ (rig.machine->getProgramName (3), "default");
}

TEST (LuaMidiProcessor, TheMessageThreadUsesTheScriptWhileBlocksRun)
{
    Blocks rig (octave
                + " function OnFrame (notes) Print (#notes) end "
                  "function OnFileLoaded (name, lines) Print (name, #lines) Control (3, 7, 1) end");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    // The first block runs alone: a block that meets the busy script keeps what the script made
    // before, so from here on every block sends the octave.
    ASSERT_EQ (rig.block ({ note (1, 40, 1) }), std::vector<int> { 52 });

    std::atomic<bool> running { true };
    std::atomic<int> calls { 0 }, lines { 0 };

    std::thread messageThread ([&] {
        juce::String line;
        while (running.load())
        {
            rig.machine->getAPI()->callFileLoaded ("file", { "a", "b" });
            calls.fetch_add (1);
            while (rig.machine->getAPI()->popConsoleLine (line))
                lines.fetch_add (1);
        }
    });

    // A block sends the octave, or nothing while a struck-again note waits for the script behind
    // one that started and ended while it was busy (each such note sounds for a block).
    bool octaveUp = true;
    int sounding = 0;
    for (int block = 0; octaveUp && (block < 400 || calls.load() < 100); ++block)
    {
        const auto pitches = rig.block ({ note (1, 40, 1 + block % 5) });
        octaveUp = pitches.empty() || pitches == std::vector<int> { 52 };
        sounding += pitches.empty() ? 0 : 1;
    }

    running.store (false);
    messageThread.join();
    EXPECT_TRUE (octaveUp);
    EXPECT_GT (sounding, 0);
    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), std::vector<int> { 52 });
    EXPECT_GT (lines.load(), 0);
}

// An error of OnStart, OnEnd or OnFileLoaded (raised, or an endless loop stopped) reaches the log
// as an error during play does, once for each place, naming the script and its line; the console
// says each failed call.
TEST (LuaMidiProcessor, ErrorsOutsidePlayAreLoggedOnceByTheScriptsNameAndLine)
{
    const struct
    {
        const char* name;
        const char* script;
        const char* logged; // after the script's name and path
        int failedCalls;    // OnStart at the load, and twice again; or OnFileLoaded twice
    } cases[] = {
        { "an error in OnStart", "function OnStart ()\n  error ('boom')\nend", ", line 2: boom", 3 },
        { "an endless OnStart", "function OnStart ()\n  while true do end\nend",
          ", line 2: stopped: the script ran longer than 1000000 Lua instructions", 3 },
        { "an error in OnFileLoaded",
          "function OnStart () File ('notes', 0) end\nfunction OnFileLoaded ()\n  error ('no notes')\nend",
          ", line 3: no notes", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptMachine rig (c.script, "Failing.lua");
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        const auto notes = rig.folder.write ("notes.txt", "40\n");

        for (int call = 0; call < 2; ++call)
        {
            juce::String description, link;
            rig.machine->getAPI()->callStart (description, link, 0.0);
            rig.machine->setParameterText (0, notes.getFullPathName());
        }

        juce::String line;
        ASSERT_TRUE (rig.machine->popLogLine (line));
        EXPECT_EQ (line, "Script \"Failing\" (" + rig.folder.get().getChildFile ("Failing.lua").getFullPathName() + ")"
                             + c.logged);
        EXPECT_FALSE (rig.machine->popLogLine (line)) << "said once: " << line;
        EXPECT_EQ (rig.console().size(), c.failedCalls) << "each failed call on the console";
    }
}

// OnEnd runs as the machine goes, where no later turn of the message thread asks the machine for
// its log: its error, or its stop by the instruction count or by its processor time, goes to the
// log as the machine ends its script, as the errors of the other callbacks do. The stop of OnEnd
// switches nothing off: nothing is called after it anyway.
TEST (LuaMidiProcessor, OnEndsErrorAndItsStopAreLoggedAsTheScriptEnds)
{
    auto boundLimits = fixtures::testLimits();
    boundLimits.memoryBytes = 32u << 20;
    boundLimits.callInstructions = 20000000;
    boundLimits.callProcessorMs = 100.0;

    const struct
    {
        const char* name;
        const char* script;
        LuaLimits limits;
        const char* logged; // after the script's name and path
    } cases[] = {
        { "an error in OnEnd", "function OnEnd ()\n  error ('the end')\nend", fixtures::testLimits(),
          ", line 2: the end" },
        { "an endless OnEnd", "function OnEnd ()\n  while true do end\nend", fixtures::countedLimits(),
          ", line 2: stopped: the script ran longer than 1000000 Lua instructions" },
        { "an OnEnd of steps the count cannot see",
          "a = ('x'):rep (4e6) b = a:sub (1)\nfunction OnEnd ()\n  while true do local r = a == b end\nend",
          boundLimits, ", line 3: stopped: the script ran longer than 20000000 Lua instructions" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptMachine rig (c.script, "Ending.lua", c.limits);
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        juce::StringArray logged;
        rig.machine->setLastLines ([&logged] (const juce::String& line) { logged.add (line); });

        rig.machine = nullptr;

        ASSERT_EQ (logged.size(), 1) << logged.joinIntoString ("\n");
        EXPECT_EQ (logged[0], "Script \"Ending\" (" + rig.folder.get().getChildFile ("Ending.lua").getFullPathName()
                                  + ")" + c.logged);
    }
}

TEST (LuaMidiProcessor, AScriptThatEndedIsNotCalledAgain)
{
    Blocks rig ("function OnEnd () Print ('ended') end\n" + octave);
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), std::vector<int> { 52 });

    rig.machine->endScript();
    rig.machine->endScript();

    EXPECT_EQ (rig.console(), juce::StringArray ("ended")) << "OnEnd runs once";
    rig.block ({});
    EXPECT_EQ (rig.block ({ note (1, 43, 1) }), std::vector<int> { 43 }) << "the machine passes its notes through";
}
