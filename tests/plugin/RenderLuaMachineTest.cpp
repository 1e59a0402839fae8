// A user's Lua MIDI machine through the renderer, as a user meets it: the script lies in the
// "MIDIMachines" folder of the user's home, the module list shows it, --slot puts it into the rack
// and the example's notes come out as the script says. A script whose OnNote raises after sending
// its note costs nothing of the MIDI, and one that does not load fails naming the script and the
// line of its error.
// The example machines the first run writes are there too: the harmonizer, its key set by the
// text its list shows, adds each note's chord, and "Dynamics" moves the electric piano's tremolo
// without steps at the block edges. A script's error, in OnStart or during play, is said once in
// the log and in the renderer's output, with the script's name and line. A script whose
// every call takes half a block's instruction budget sends every note, at any block size, and so
// does one whose every call matches a set of thousands of members over a subject of megabytes. So
// do scripts that grow as scripts do in OnNote: a history of 8192 notes and a dictionary of 2048
// text keys, each one more a note, a report of 80 lines built with "..", and one that makes what
// it needs after a 60 MB string was refused in the same call. A string of 60 MB is still refused,
// said with what a script may hold.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

namespace
{
using namespace render;

const char* const octaveScript = "function OnNote (c, p, v) Note (c, p + 12, v) end\n";
const char* const raisingScript =
    "function OnNote (c, p, v)\r\n  Note (c, p, v)\r\n  error ('after the note')\r\nend\r\n";
// About 51 000 of a block's 100 000 Lua instructions before it sends the note: a note that starts
// where the previous one ends makes two such calls in one block.
const char* const busyScript = "function OnNote (c, p, v)\n"
                               "  local i = 0 while i < 17000 do i = i + 1 end\n"
                               "  Note (c, p, v)\n"
                               "end\n";
const char* const busyBlockSizes[] = { "128", "512", "2048" };
const char* const startFailsScript = "function OnStart ()\n  error ('boom')\nend\n"
                                     "function OnNote (c, p, v) Note (c, p, v) end\n";
const char* const startLoopsScript = "function OnStart ()\n  while true do end\nend\n"
                                     "function OnNote (c, p, v) Note (c, p, v) end\n";

// Memory an ordinary script makes in OnNote before its note: the history's table grows past 8192
// entries on the first note, and each report makes a few hundred kilobytes of partial texts.
const char* const historyScript = "history = {} for i = 1, 8192 do history[i] = i end\n"
                                  "function OnNote (c, p, v) history[#history + 1] = p Note (c, p, v) end\n";
const char* const dictionaryScript = "names = {} for i = 1, 2048 do names['key ' .. i] = i end\n"
                                     "count = 2048\n"
                                     "function OnNote (c, p, v)\n"
                                     "  count = count + 1 names['key ' .. count] = p\n"
                                     "  Note (c, p, v)\n"
                                     "end\n";
const char* const reportScript =
    "function OnNote (c, p, v)\n"
    "  local report = ''\n"
    "  for i = 1, 80 do\n"
    "    report = report .. string.format ('%3d: note %d on channel %d, velocity %d, all fine so far\\n', i, p, c, v)\n"
    "  end\n"
    "  Note (c, p, v)\n"
    "end\n";
// Sends its note only when the string was refused and what it makes afterwards was not.
const char* const caughtScript = "function OnNote (c, p, v)\n"
                                 "  local made, huge = pcall (string.rep, 'x', 60e6)\n"
                                 "  local names = {}\n"
                                 "  for i = 1, 100 do names[i] = 'note ' .. i end\n"
                                 "  if not made and #names == 100 then Note (c, p, v) end\n"
                                 "end\n";
const char* const hugeScript = "function OnNote (c, p, v)\n  Note (c, p, v)\n  local s = string.rep ('x', 60e6)\nend\n";

/** The lines of the logs in the home (the plug-in's logs) that contain the text. */
juce::StringArray logLinesContaining (const juce::File& home, const juce::String& text)
{
    juce::StringArray found;

    for (const auto& file : userFolderOf (home).findChildFiles (juce::File::findFiles, true, "*.txt"))
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (const auto& line : lines)
            if (line.contains (text))
                found.add (line);
    }

    return found;
}
// A set of 8 000 members repeated over a subject of 4 MB, after the note: every character the
// repeat looks at compares it with thousands of members, and the block's budget stops the call.
const char* const bigSetScript = "s = string.rep ('a', 4194304)\n"
                                 "set = '[' .. string.rep ('b', 8000) .. 'a]*c'\n"
                                 "function OnNote (c, p, v)\n"
                                 "  Note (c, p, v)\n"
                                 "  string.find (s, set)\n"
                                 "end\n";

class RenderLuaMachine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new juce::File (makeTemporaryFolder ("render-home"));
        const auto scripts = scriptsFolderOf (*home);
        scripts.getChildFile ("Octave.lua").replaceWithText (octaveScript);
        scripts.getChildFile ("Raising.lua").replaceWithText (raisingScript);
        scripts.getChildFile ("Busy.lua").replaceWithText (busyScript);
        scripts.getChildFile ("Broken.lua").replaceWithText ("x = = 1");
        scripts.getChildFile ("StartFails.lua").replaceWithText (startFailsScript);
        scripts.getChildFile ("StartLoops.lua").replaceWithText (startLoopsScript);
        scripts.getChildFile ("BigSet.lua").replaceWithText (bigSetScript);
        scripts.getChildFile ("History.lua").replaceWithText (historyScript);
        scripts.getChildFile ("Dictionary.lua").replaceWithText (dictionaryScript);
        scripts.getChildFile ("Report.lua").replaceWithText (reportScript);
        scripts.getChildFile ("Caught.lua").replaceWithText (caughtScript);
        scripts.getChildFile ("Huge.lua").replaceWithText (hugeScript);
        scripts.getChildFile ("transposer.lua").replaceWithText (octaveScript); // a name the list leaves out
        scripts.getChildFile ("Helpers").createDirectory();
        // A helper of the user's own (a first run writes no shipped helper over one of the
        // user's, so it takes a name of its own).
        scripts.getChildFile ("Helpers").getChildFile ("MyScales.lua").replaceWithText ("MyScales = {}");

        const auto example = exampleRecording.getFullPathName();
        renders = new std::map<juce::String, Render>();
        (*renders)["plain"] = runRenderer ({ example });
        (*renders)["octave"] = runRenderer ({ "--slot", "midimachine1=Octave", example }, true, *home);
        (*renders)["raising"] = runRenderer ({ "--slot", "midimachine1=Raising", example }, true, *home);
        (*renders)["start fails"] = runRenderer ({ "--slot", "midimachine1=StartFails", example }, true, *home);
        (*renders)["start loops"] = runRenderer ({ "--slot", "midimachine1=StartLoops", example }, true, *home);
        (*renders)["big set"] = runRenderer ({ "--slot", "midimachine1=BigSet", example }, true, *home);
        (*renders)["history"] = runRenderer ({ "--slot", "midimachine1=History", example }, true, *home);
        (*renders)["dictionary"] = runRenderer ({ "--slot", "midimachine1=Dictionary", example }, true, *home);
        (*renders)["report"] = runRenderer ({ "--slot", "midimachine1=Report", example }, true, *home);
        (*renders)["caught"] = runRenderer ({ "--slot", "midimachine1=Caught", example }, true, *home);
        (*renders)["huge"] = runRenderer ({ "--slot", "midimachine1=Huge", example }, true, *home);
        (*renders)["list"] = runRenderer ({ "--list-modules" }, false, *home);
        for (const char* blockSize : busyBlockSizes)
        {
            (*renders)[juce::String ("plain ") + blockSize] = runRenderer ({ "--block", blockSize, example });
            (*renders)[juce::String ("busy ") + blockSize] =
                runRenderer ({ "--block", blockSize, "--slot", "midimachine1=Busy", example }, true, *home);
        }
        (*renders)["add bass"] = runRenderer ({ "--slot", "midimachine1=Add Bass Note", example }, true, *home);
        (*renders)["dynamics"] =
            runRenderer ({ "--slot", "midimachine1=Dynamics", "--slot", "instrument=MDA E-Piano", "--audio",
                           home->getChildFile ("dynamics.wav").getFullPathName(), example },
                         true, *home);
        // The electric piano under "Dynamics" with its brightness stream on the modulation wheel
        // (controller 1, the tremolo's depth) and, for reference, on controller 2, which the piano
        // ignores: the same notes and volumes, with and without the wheel.
        for (const char* wheel : { "1", "2" })
        {
            const auto name = juce::String ("tremolo ") + wheel;
            (*renders)[name] =
                runRenderer ({ "--block", "256", "--slot", "midimachine1=Dynamics", "--set",
                               juce::String ("midimachine1:brightness_cc=") + wheel, "--slot", "instrument=MDA E-Piano",
                               "--audio", home->getChildFile (name + ".wav").getFullPathName(), example },
                             true, *home);
        }
        (*renders)["harmonizer"] = runRenderer (
            { "--slot", "midimachine1=Harmonizer", "--set", "midimachine1:major_key=G", example }, true, *home);
    }

    static void TearDownTestSuite()
    {
        delete renders;
        delete home;
        renders = nullptr;
        home = nullptr;
    }

    static const Render& get (const juce::String& name) { return renders->at (name); }

    static std::vector<Note> notes (const juce::String& name)
    {
        const auto midi = readMidiFile (get (name).midiFile);
        return midi != nullptr ? notesOf (*midi) : std::vector<Note> {};
    }

    static juce::File* home;
    static std::map<juce::String, Render>* renders;
};

juce::File* RenderLuaMachine::home = nullptr;
std::map<juce::String, Render>* RenderLuaMachine::renders = nullptr;
} // namespace

TEST_F (RenderLuaMachine, TheModuleListShowsTheScriptsOfTheUsersFolder)
{
    const auto& list = get ("list");
    ASSERT_EQ (list.exitCode, 0) << list.err;

    juce::StringArray lines;
    lines.addLines (list.out);
    juce::StringArray machines;
    int i = 0;
    while (i < lines.size() && ! lines[i].startsWith ("MIDI machines"))
        ++i;
    for (++i; i < lines.size() && lines[i].startsWith ("  "); ++i)
        machines.add (lines[i].trim().upToFirstOccurrenceOf ("\t", false, false));

    // The built-in machines first, then the scripts by name; sub-folders and the names of
    // built-in machines stay out.
    ASSERT_GE (machines.size(), 7) << list.out;
    EXPECT_EQ (juce::StringArray (machines.begin(), 4),
               juce::StringArray ({ "Bassline", "Transposer", "Sustain", "Arpeggiator" }));
    EXPECT_LT (machines.indexOf ("Broken"), machines.indexOf ("Octave"));
    EXPECT_LT (machines.indexOf ("Octave"), machines.indexOf ("Raising"));
    EXPECT_GE (machines.indexOf ("Broken"), 4);
    EXPECT_FALSE (machines.contains ("transposer"));
    EXPECT_FALSE (machines.contains ("Scales"));
    EXPECT_FALSE (machines.contains ("MyScales"));
    EXPECT_TRUE (list.out.contains ("  Octave\tMidiMachine\tMidiMachine")) << list.out;
}

TEST_F (RenderLuaMachine, TheOctaveScriptSendsEveryNoteAnOctaveUpAtItsTime)
{
    ASSERT_EQ (get ("octave").exitCode, 0) << get ("octave").err;
    EXPECT_TRUE (get ("octave").out.contains ("rack: midimachine1 = Octave"));

    const auto plain = notes ("plain");
    const auto shifted = notes ("octave");
    ASSERT_EQ (plain.size(), 15u);
    ASSERT_EQ (shifted.size(), plain.size());

    for (size_t i = 0; i < plain.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (shifted[i].pitch, plain[i].pitch + 12);
        EXPECT_NEAR (shifted[i].startMs, plain[i].startMs, 0.01);
        EXPECT_NEAR (shifted[i].endMs, plain[i].endMs, 0.01);
    }
}

TEST_F (RenderLuaMachine, AScriptThatRaisesAfterSendingItsNotesKeepsTheMidiFlowing)
{
    ASSERT_EQ (get ("raising").exitCode, 0) << get ("raising").err;

    const auto plain = notes ("plain");
    const auto raising = notes ("raising");
    ASSERT_EQ (raising.size(), plain.size());

    for (size_t i = 0; i < plain.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (raising[i].pitch, plain[i].pitch);
        EXPECT_NEAR (raising[i].startMs, plain[i].startMs, 0.01);
    }
}

TEST_F (RenderLuaMachine, ScriptsThatGrowAsScriptsDoSendEveryNoteAtItsTime)
{
    const auto plain = notes ("plain");
    ASSERT_EQ (plain.size(), 15u);

    for (const char* name : { "history", "dictionary", "report", "caught" })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (get (name).exitCode, 0) << get (name).err;
        EXPECT_FALSE (get (name).out.contains ("not enough memory")) << get (name).out;

        const auto sent = notes (name);
        ASSERT_EQ (sent.size(), plain.size());

        for (size_t i = 0; i < plain.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (sent[i].pitch, plain[i].pitch);
            EXPECT_NEAR (sent[i].startMs, plain[i].startMs, 0.01);
            EXPECT_NEAR (sent[i].endMs, plain[i].endMs, 0.01);
        }
    }
}

TEST_F (RenderLuaMachine, AScriptBusyForHalfABlocksBudgetSendsEveryNote)
{
    // The second call of a block does not fit what the first left of the budget: it waits, whole,
    // for the next block, so a note comes about a block late (never two) and none is lost.
    for (const char* blockSize : busyBlockSizes)
    {
        SCOPED_TRACE (blockSize);
        const auto& busy = get (juce::String ("busy ") + blockSize);
        ASSERT_EQ (busy.exitCode, 0) << busy.err;

        const auto plain = notes (juce::String ("plain ") + blockSize);
        const auto sent = notes (juce::String ("busy ") + blockSize);
        ASSERT_EQ (plain.size(), 15u);
        ASSERT_EQ (sent.size(), plain.size());

        const double blockMs = 1000.0 * juce::String (blockSize).getDoubleValue() / 44100.0;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (sent[i].pitch, plain[i].pitch);
            EXPECT_GE (sent[i].startMs, plain[i].startMs - 0.01);
            EXPECT_LE (sent[i].startMs, plain[i].startMs + 2.0 * blockMs);
            EXPECT_GT (sent[i].endMs, sent[i].startMs);
        }
    }
}

TEST_F (RenderLuaMachine, AScriptThatDoesNotLoadFailsWithItsNameAndLine)
{
    const auto render =
        runRenderer ({ "--slot", "midimachine1=Broken", exampleRecording.getFullPathName() }, true, *home);
    EXPECT_EQ (render.exitCode, 2);

    // The script is named with the place of its error, not listed among the names that would do.
    const auto script = scriptsFolderOf (*home).getChildFile ("Broken.lua");
    const auto named = "Script \"Broken\" (" + script.getFullPathName() + "), line 1: unexpected symbol near '='";
    EXPECT_TRUE (render.err.contains ("the slot midimachine1 could not take \"Broken\": " + named)) << render.err;
    EXPECT_FALSE (render.err.contains ("the slot takes")) << render.err;
    EXPECT_FALSE (render.midiFile.exists());

    const auto logged = logLinesContaining (*home, "Script \"Broken\"");
    ASSERT_EQ (logged.size(), 1) << logged.joinIntoString ("\n");
    EXPECT_TRUE (logged[0].endsWith (named)) << logged[0];
}

TEST_F (RenderLuaMachine, TheRecognisedNotesAreShownApartFromTheNotesTheMachinesSend)
{
    const auto& render = get ("add bass");
    ASSERT_EQ (render.exitCode, 0) << render.err;

    // "Add Bass Note" sends each recognised note and the octave below it.
    const auto& plain = get ("plain");
    const auto recognisedLine =
        plain.out.fromFirstOccurrenceOf ("\nrecognised ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (recognisedLine.startsWith ("15 notes: E1 (28), E1 (28), G1 (31), A1 (33)")) << plain.out;
    EXPECT_TRUE (plain.out.contains ("\nsent " + recognisedLine + "\n")) << plain.out;

    EXPECT_TRUE (render.out.contains ("\nrecognised " + recognisedLine + "\n")) << render.out;

    // Blocks shorter than the recogniser's hop see each frame more than once, and count each note once.
    for (const char* blockSize : busyBlockSizes)
        EXPECT_TRUE (get (juce::String ("plain ") + blockSize).out.contains ("\nrecognised " + recognisedLine + "\n"))
            << blockSize;
    EXPECT_TRUE (render.out.contains ("\nsent 30 notes: E1 (28), E0 (16), E1 (28), E0 (16), G1 (31), G0 (19)"))
        << render.out;
}

TEST_F (RenderLuaMachine, DynamicsSendsTheNotesLoudnessAsVolumeAndTheInstrumentStaysAudible)
{
    const auto& render = get ("dynamics");
    ASSERT_EQ (render.exitCode, 0) << render.err;

    // "Dynamics" sends controller 7 from each note's loudness every frame: the values rise at each
    // attack and fall as the note fades, and never silence the instrument.
    std::vector<int> volumes;
    juce::StringArray lines;
    lines.addLines (render.out);
    for (const auto& line : lines)
        if (line.contains ("control   7 = "))
            volumes.push_back (line.fromFirstOccurrenceOf ("control   7 = ", false, false).getIntValue());

    ASSERT_GT (volumes.size(), 100u);
    std::vector<int> distinct = volumes;
    std::sort (distinct.begin(), distinct.end());
    distinct.erase (std::unique (distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GE (distinct.size(), 10u) << "the values follow the levels";
    EXPECT_GT (distinct.front(), 0);
    EXPECT_LT (distinct.back(), 127) << "the loudness has no ceiling it reaches";

    double rate = 0.0;
    const auto audioFile = home->getChildFile ("dynamics.wav");
    const auto audio = readAudioFile (audioFile, rate);
    ASSERT_GT (audio.getNumSamples(), 0) << audioFile.getFullPathName() << "\n" << render.out;
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.05f) << "the electric piano is heard";
}

TEST_F (RenderLuaMachine, TheHarmonizerOfTheFirstRunAddsTheChordOfEachNotesDegree)
{
    const auto& render = get ("harmonizer");
    ASSERT_EQ (render.exitCode, 0) << render.err;

    // G major: G A B C D E F# as pitch classes, and the chord each degree adds above the note.
    const std::map<int, std::vector<int>> chordOf {
        { 7, { 4, 7 } }, { 9, { 3, 7 } }, { 11, { 3, 7 } }, { 0, { 4, 7 } },
        { 2, { 4, 7 } }, { 4, { 3, 7 } }, { 6, { 3, 6 } },
    };

    const auto plain = notes ("plain");
    const auto harmonized = notes ("harmonizer");
    ASSERT_EQ (plain.size(), 15u);

    size_t expected = 0;
    for (const auto& note : plain)
    {
        SCOPED_TRACE (note.pitch);
        std::vector<int> pitches { note.pitch };
        if (const auto chord = chordOf.find (note.pitch % 12); chord != chordOf.end())
            for (const int step : chord->second)
                pitches.push_back (note.pitch + step);

        for (const int pitch : pitches)
        {
            const bool found = std::any_of (harmonized.begin(), harmonized.end(), [&] (const Note& n) {
                return n.pitch == pitch && std::abs (n.startMs - note.startMs) < 0.01;
            });
            EXPECT_TRUE (found) << pitch;
        }
        expected += pitches.size();
    }

    EXPECT_EQ (harmonized.size(), expected);
}

TEST_F (RenderLuaMachine, AScriptsErrorIsSaidOnceInTheLogAndTheOutputWithTheScriptsNameAndLine)
{
    // "Raising" raises at its third line for every note, and "Huge" there with the refusal of a
    // string of 60 MB; "StartFails" raises in OnStart and "StartLoops" loops there until its
    // budget stops it: each is said once, in the log and in the renderer's output, and the notes
    // still come.
    const struct
    {
        const char* render;
        const char* script;
        const char* said; // after the script's name and path
    } cases[] = {
        { "raising", "Raising", ", line 3: after the note" },
        { "huge", "Huge",
          ", line 3: not enough memory (a script may hold 64 MB, of which its callbacks may allocate 0.9 MB in one "
          "audio block)" },
        { "start fails", "StartFails", ", line 2: boom" },
        { "start loops", "StartLoops", ", line 2: stopped: the script ran longer than 20000000 Lua instructions" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.render);
        const auto& render = get (c.render);
        ASSERT_EQ (render.exitCode, 0) << render.err;

        const auto script = scriptsFolderOf (*home).getChildFile (juce::String (c.script) + ".lua");
        const auto named = "Script \"" + juce::String (c.script) + "\" (" + script.getFullPathName() + ")" + c.said;

        const auto logged = logLinesContaining (*home, "Script \"" + juce::String (c.script) + "\"");
        ASSERT_EQ (logged.size(), 1) << logged.joinIntoString ("\n");
        EXPECT_TRUE (logged[0].endsWith (named)) << logged[0];

        juce::StringArray shown;
        for (const auto& line : juce::StringArray::fromLines (render.out))
            if (line.startsWith ("script: "))
                shown.add (line);
        EXPECT_EQ (shown, juce::StringArray ("script: " + named)) << render.out;
        EXPECT_EQ (notes (c.render).size(), 15u);
    }
}

TEST_F (RenderLuaMachine, AScriptMatchingAHugeSetOverALongSubjectSendsEveryNoteAndSaysItsStopOnce)
{
    // Each call of "BigSet" ends where its block's budget does (before, each took over a minute):
    // the render ends, with every note, and the stop is logged once. A note that starts in the
    // block where the previous one's end spent the budget waits, whole, for the next block.
    const auto& render = get ("big set");
    ASSERT_EQ (render.exitCode, 0) << render.err;

    const auto plain = notes ("plain");
    const auto sent = notes ("big set");
    ASSERT_EQ (sent.size(), plain.size());

    const double blockMs = 1000.0 * 512 / 44100.0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (sent[i].pitch, plain[i].pitch);
        EXPECT_GE (sent[i].startMs, plain[i].startMs - 0.01);
        EXPECT_LE (sent[i].startMs, plain[i].startMs + 2.0 * blockMs);
    }

    juce::StringArray said;
    for (const auto& file : userFolderOf (*home).findChildFiles (juce::File::findFiles, true, "*.txt"))
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (const auto& line : lines)
            if (line.contains ("Script \"BigSet\""))
                said.add (line);
    }

    // Stopped at every note, the script is switched off at last, which is said too; its machine
    // passes the later notes through.
    ASSERT_EQ (said.size(), 2) << said.joinIntoString ("\n");
    EXPECT_TRUE (
        said[0].contains ("BigSet.lua), line 5: stopped: ran past the 100000 Lua instructions of an audio block"))
        << said[0];
    EXPECT_TRUE (said[1].contains ("BigSet.lua): The script is switched off")) << said[1];
}

TEST_F (RenderLuaMachine, TheElectricPianosTremoloGlidesUnderTheDynamicsModulationWheel)
{
    // The ratio of the two renders is the tremolo's gain. Its largest step from one sample to the
    // next is taken at each of the 256 places a sample can have in its block: the worst place (a
    // block's edge, where a stepping depth shows) stays within twice the typical one (the median,
    // where only the LFO moves the gain), wherever the output's blocks begin.
    for (const char* name : { "tremolo 1", "tremolo 2" })
        ASSERT_EQ (get (name).exitCode, 0) << get (name).err;

    double rate = 0.0;
    const auto withWheel = readAudioFile (home->getChildFile ("tremolo 1.wav"), rate);
    const auto without = readAudioFile (home->getChildFile ("tremolo 2.wav"), rate);
    ASSERT_EQ (withWheel.getNumSamples(), without.getNumSamples());
    ASSERT_GT (withWheel.getNumSamples(), 0);
    EXPECT_TRUE (get ("tremolo 1").out.contains ("control   1 = ")) << "the wheel moves";

    constexpr int blockSize = 256;
    const float* wet = withWheel.getReadPointer (0);
    const float* dry = without.getReadPointer (0);
    std::vector<float> largestAt (blockSize, 0.0f);

    for (int i = 1; i < withWheel.getNumSamples(); ++i)
    {
        if (std::abs (dry[i]) < 0.01f || std::abs (dry[i - 1]) < 0.01f)
            continue;

        auto& largest = largestAt[(size_t) (i % blockSize)];
        largest = std::max (largest, std::abs (wet[i] / dry[i] - wet[i - 1] / dry[i - 1]));
    }

    const auto worst = std::max_element (largestAt.begin(), largestAt.end());
    auto sorted = largestAt;
    std::nth_element (sorted.begin(), sorted.begin() + blockSize / 2, sorted.end());
    const float typical = sorted[(size_t) blockSize / 2];

    ASSERT_GT (typical, 0.0f);
    EXPECT_LE (*worst, 2.0f * typical) << "at place " << (worst - largestAt.begin()) << " of the block";
    std::cout << "tremolo gain steps: worst " << *worst << " at place " << (worst - largestAt.begin()) << ", typical "
              << typical << "\n";
}
