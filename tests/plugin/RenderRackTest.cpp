// The renderer's rack options on the bundled example, as a user runs them: --list-modules lists the
// catalogue, --slot and --set put MIDI machines into the rack and set them, and what comes out is
// the recognised line as each machine transforms it. Wrong slot keys, module names and parameters
// fail with the valid ones, and --audio writes what the plug-in plays.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace render;

constexpr double frameToleranceMs = 15.0; // one host block of 512 samples at 44.1 kHz, and a little

/** Renders of the example, made once for the whole suite. */
class RenderRack : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        renders = new std::map<juce::String, Render>();
        const auto example = exampleRecording.getFullPathName();
        (*renders)["plain"] = runRenderer ({ example });
        (*renders)["transposer"] =
            runRenderer ({ "--slot", "midimachine1=Transposer", "--set", "midimachine1:Octaves=+1", example });
        (*renders)["bassline only"] = runRenderer ({ "--slot", "midimachine1=Bassline only", example });
        (*renders)["arpeggiator"] = runRenderer (
            { "--slot", "midimachine2=Arpeggiator", "--set", "midimachine2:Master clock=Don't Sync", example });
    }

    static void TearDownTestSuite()
    {
        delete renders;
        renders = nullptr;
    }

    static const Render& get (const char* name) { return renders->at (name); }

    static std::vector<Note> notes (const char* name)
    {
        const auto midi = readMidiFile (get (name).midiFile);
        return midi != nullptr ? notesOf (*midi) : std::vector<Note> {};
    }

    static std::map<juce::String, Render>* renders;
};

std::map<juce::String, Render>* RenderRack::renders = nullptr;
} // namespace

TEST_F (RenderRack, EachRenderSucceedsAndSaysWhatTheRackHolds)
{
    for (const auto& [name, render] : *renders)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (render.exitCode, 0) << render.err;
    }

    EXPECT_TRUE (get ("transposer").out.contains ("rack: midimachine1 = Transposer"));
    EXPECT_TRUE (get ("transposer").out.contains ("rack: midimachine1 Octaves = +1"));
    EXPECT_TRUE (get ("arpeggiator").out.contains ("rack: midimachine2 Master clock = Don't Sync"));
}

TEST_F (RenderRack, TheTransposerSendsEveryNoteAnOctaveUpAtItsTime)
{
    const auto plain = notes ("plain");
    const auto shifted = notes ("transposer");
    ASSERT_EQ (plain.size(), 15u);
    ASSERT_EQ (shifted.size(), plain.size());

    std::vector<int> pitches;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        pitches.push_back (shifted[i].pitch);
        EXPECT_EQ (shifted[i].pitch, plain[i].pitch + 12) << i;
        EXPECT_NEAR (shifted[i].startMs, plain[i].startMs, 0.01) << i;
    }

    EXPECT_EQ (pitches, (std::vector<int> { 40, 40, 43, 45, 50, 52, 57, 45, 48, 47, 55, 55, 59, 52, 40 }));
}

TEST_F (RenderRack, BasslineOnlySendsOnlyTheLowestNewNotesAndHoldsARepeatedOne)
{
    // Every note of the example is a new lowest note within the machine's range; a note struck
    // again on the pitch it holds refreshes the held note instead of restarting it.
    std::vector<int> expected;
    for (const auto& note : notes ("plain"))
        if (expected.empty() || expected.back() != note.pitch)
            expected.push_back (note.pitch);

    EXPECT_EQ (pitchesOf (get ("bassline only")), expected);

    // One held note at a time: each note ends where the next begins.
    const auto bass = notes ("bassline only");
    for (size_t i = 1; i < bass.size(); ++i)
        EXPECT_NEAR (bass[i - 1].endMs, bass[i].startMs, 0.01) << i;
}

TEST_F (RenderRack, TheArpeggiatorPlaysTheMinorChordOfAnEInSixteenthsAtTheTempo)
{
    // In C Ionian the E is the third degree, a minor chord: E, G, B and E two octaves up, one step
    // a sixteenth note (125 ms) after the other from the note's start.
    const auto plain = notes ("plain");
    const auto arpeggio = notes ("arpeggiator");
    ASSERT_FALSE (plain.empty());
    ASSERT_EQ (plain[0].pitch, 28);

    const double start = plain[0].startMs;
    const double sixteenthMs = 60000.0 / 120.0 / 4.0;
    const int expectedPitches[] = { 52, 55, 59 }; // the note is struck again before the fourth step

    ASSERT_GE (arpeggio.size(), 3u);
    for (int step = 0; step < 3; ++step)
    {
        SCOPED_TRACE (step);
        EXPECT_EQ (arpeggio[(size_t) step].pitch, expectedPitches[step]);
        EXPECT_NEAR (arpeggio[(size_t) step].startMs, start + step * sixteenthMs, frameToleranceMs);
    }
}

TEST (RenderRackList, ListsTheMidiMachinesAndToolsInTheCataloguesOrder)
{
    const auto render = runRenderer ({ "--list-modules" }, false);
    ASSERT_EQ (render.exitCode, 0) << render.err;

    juce::StringArray lines;
    lines.addLines (render.out);

    const auto entriesAfter = [&lines] (const juce::String& heading) {
        juce::StringArray names;
        int i = 0;
        while (i < lines.size() && ! lines[i].startsWith (heading))
            ++i;
        for (++i; i < lines.size() && lines[i].startsWith ("  "); ++i)
            names.add (lines[i].trim().upToFirstOccurrenceOf ("\t", false, false));
        return names;
    };

    // The built-in machines, then the example scripts the first run wrote into the fresh home.
    EXPECT_EQ (entriesAfter ("MIDI machines"),
               juce::StringArray ({ "Bassline", "Transposer", "Sustain", "Arpeggiator", "Add Bass Note",
                                    "Auto Mod Wheel", "Auto Vibrato", "Channel Select", "Channel Split", "Dynamics",
                                    "Fixed Velocity", "Harmonizer", "Lowest note in bassrange", "Machine Gun",
                                    "Palm Mute Dynamics", "Scale Filter" }));
    EXPECT_EQ (entriesAfter ("tools"),
               juce::StringArray ({ "Poly Tuner", "Chord Wheel", "Keyboard", "Waveform", "MIDI Monitor" }));
    EXPECT_TRUE (render.out.contains ("  Transposer\tMidiMachine\tMidiMachine")) << render.out;
}

TEST (RenderRackErrors, WrongNamesFailWithTheValidOnes)
{
    const auto example = exampleRecording.getFullPathName();

    const struct
    {
        juce::StringArray arguments;
        const char* message;
    } cases[] = {
        { { "--slot", "midimachine9=Transposer", example }, "the slots are midimachine1, midimachine2" },
        { { "--slot", "midimachine1=Transposr", example },
          "the slot takes Bassline, Transposer, Sustain, Arpeggiator" },
        { { "--slot", "midimachine1=Transposer", "--set", "midimachine1:Octave=+1", example },
          "its parameters are Octaves, Semitones" },
        { { "--slot", "midimachine1=Transposer", "--set", "midimachine1:Octaves=+7", example },
          "give a number from 0 to 1 or one of -2, -1, 0, +1, +2" },
        { { "--set", "tool:Root=1", example }, "the slot holds no module" },
        { { "--slot", "stomp-effect=VD1 Overdrive", "--set", "stomp-effect:Drive=1", example },
          "\"1\" is two values of Drive: the number 1 (shown as \"100\") and the shown text \"1\" (the number "
          "0.01); write the number as 1.0 or the text's number 0.01" },
        { { "--slot", "midimachine1", example }, "--slot needs KEY=NAME" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto render = runRenderer (c.arguments);
        EXPECT_EQ (render.exitCode, 2);
        EXPECT_TRUE (render.err.contains (c.message)) << render.err;
        EXPECT_FALSE (render.midiFile.exists());
    }
}

TEST (RenderRackAudio, ASetValueIsANumberInTheRangeOrAShownText)
{
    // Drive shows whole percentages: "1.0" is the number 1 (full drive, shown "100"), "100" only a
    // shown text, "0.01" the number that shows "1".
    const auto work = makeTemporaryFolder ("render-set");
    const auto example = exampleRecording.getFullPathName();
    const auto play = [&] (const juce::String& drive) {
        const auto file = work.getChildFile ("drive " + drive + ".wav");
        const auto render = runRenderer ({ "--patch", "Default", "--slot", "stomp-effect=VD1 Overdrive", "--set",
                                           "stomp-effect:Drive=" + drive, "--audio", file.getFullPathName(), example });
        EXPECT_EQ (render.exitCode, 0) << render.err;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    };

    const auto asNumber = play ("1.0");
    EXPECT_EQ (asNumber, play ("100"));
    EXPECT_NE (asNumber, play ("0.01"));
    work.deleteRecursively();
}

TEST (RenderRackAudio, WritesWhatThePlugInPlaysForTheWholeRecording)
{
    const auto work = makeTemporaryFolder ("render-audio");
    const auto audioFile = work.getChildFile ("out.wav");
    const auto render = runRenderer ({ "--audio", audioFile.getFullPathName(), exampleRecording.getFullPathName() });
    ASSERT_EQ (render.exitCode, 0) << render.err;

    double inputRate = 0.0, outputRate = 0.0;
    const auto input = readAudioFile (exampleRecording, inputRate);
    const auto output = readAudioFile (audioFile, outputRate);

    EXPECT_EQ (outputRate, inputRate);
    EXPECT_EQ (output.getNumChannels(), 2);
    EXPECT_EQ (output.getNumSamples(), input.getNumSamples());
    EXPECT_TRUE (render.out.contains ("audio file: " + audioFile.getFullPathName()));
}
