// What a script sends, through the renderer, within what a host carries: a script that floods its
// output with control changes sends at most the ceiling of a frame's MIDI in each host block (a
// host block of 4096 samples, which the player runs in sub-blocks, too), every note of the example
// with its note-off at its time, and says its drops once; a script whose notes fill the output
// says the notes it refused; and a script's error reaches the output with every byte it gave, on
// one line, forging none.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace render;

constexpr int ceiling = 128; // TarvexFrame::maxMidiMessages

const char* const floodScript = "function OnFrame () for i = 1, 1000 do Control (1, 7, i % 128) end end\n";
const char* const fillScript = "function OnNote (c, p, v) Note (c, p, v) end\n"
                               "function OnFrame () for p = 90, 121 do Note (2, p, 100) end end\n";
const char* const bytesScript =
    "function OnNote (c, p, v)\n  Note (c, p, v)\n  error ('a\\0b\\255\\254 c\\27[31m\\nScript \"x\": fake')\nend\n";

class RenderScriptOutput : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new juce::File (makeTemporaryFolder ("render-output-home"));
        const auto scripts = scriptsFolderOf (*home);
        scripts.getChildFile ("Flood.lua").replaceWithText (floodScript);
        scripts.getChildFile ("Fill.lua").replaceWithText (fillScript);
        scripts.getChildFile ("Bytes.lua").replaceWithText (bytesScript);

        const auto example = exampleRecording.getFullPathName();
        renders = new std::map<juce::String, Render>();
        (*renders)["plain"] = runRenderer ({ example });
        (*renders)["flood"] = runRenderer ({ "--slot", "midimachine1=Flood", example }, true, *home);
        (*renders)["flood 4096"] =
            runRenderer ({ "--block", "4096", "--slot", "midimachine1=Flood", example }, true, *home);
        (*renders)["fill"] = runRenderer ({ "--slot", "midimachine1=Fill", example }, true, *home);
        (*renders)["bytes"] = runRenderer ({ "--slot", "midimachine1=Bytes", example }, true, *home);
    }

    static void TearDownTestSuite()
    {
        delete renders;
        delete home;
        renders = nullptr;
        home = nullptr;
    }

    static const Render& get (const juce::String& name) { return renders->at (name); }

    static juce::StringArray linesStarting (const juce::String& render, const juce::String& start)
    {
        juce::StringArray found;
        for (const auto& line : juce::StringArray::fromLines (get (render).out))
            if (line.startsWith (start))
                found.add (line);
        return found;
    }

    static juce::String scriptNamed (const juce::String& name)
    {
        const auto file = scriptsFolderOf (*home).getChildFile (name + ".lua");
        return "Script \"" + name + "\" (" + file.getFullPathName() + ")";
    }

    static juce::File* home;
    static std::map<juce::String, Render>* renders;
};

juce::File* RenderScriptOutput::home = nullptr;
std::map<juce::String, Render>* RenderScriptOutput::renders = nullptr;
} // namespace

TEST_F (RenderScriptOutput, AFloodSendsTheCeilingEachHostBlockAndEveryNoteWithItsNoteOff)
{
    const auto plainMidi = readMidiFile (get ("plain").midiFile);
    ASSERT_NE (plainMidi, nullptr) << get ("plain").err;
    const auto plain = notesOf (*plainMidi);
    ASSERT_EQ (plain.size(), 15u);

    for (const auto* name : { "flood", "flood 4096" })
    {
        SCOPED_TRACE (name);
        const auto& render = get (name);
        ASSERT_EQ (render.exitCode, 0) << render.err;
        const auto midi = readMidiFile (render.midiFile);
        ASSERT_NE (midi, nullptr);

        // Each host block's messages share one time: the controls of each time stay within the
        // ceiling, and there are controls at every block.
        std::map<double, int> controlsAt;
        const auto& track = *midi->getTrack (0);
        for (const auto* holder : track)
            if (holder->message.isController())
                ++controlsAt[holder->message.getTimeStamp()];

        const int blockSize = juce::String (name).contains ("4096") ? 4096 : 512;
        const auto blocks = (size_t) (9.5 * 44100.0 / blockSize); // the example lasts 9.6 s
        EXPECT_GE (controlsAt.size(), blocks);
        for (const auto& [time, count] : controlsAt)
            ASSERT_EQ (count, ceiling) << "at tick " << time;

        // The same notes as without the script, each ended (notesOf pairs every note-on with its
        // note-off; the renderer closes none at the end).
        const auto sent = notesOf (*midi);
        ASSERT_EQ (sent.size(), plain.size());
        if (blockSize == 512)
            for (size_t i = 0; i < plain.size(); ++i)
            {
                EXPECT_EQ (sent[i].pitch, plain[i].pitch);
                EXPECT_NEAR (sent[i].startMs, plain[i].startMs, 0.01);
                EXPECT_NEAR (sent[i].endMs, plain[i].endMs, 0.01);
            }
        EXPECT_FALSE (render.out.contains ("still sounding when the recording ended")) << render.out;

        const auto said = linesStarting (name, "script: ");
        ASSERT_EQ (said.size(), 1) << render.out;
        EXPECT_TRUE (said[0].startsWith ("script: " + scriptNamed ("Flood") + ": ")) << said[0];
        EXPECT_TRUE (
            said[0].endsWith ("MIDI messages were dropped: what the rack sends in one block holds at most 128 "
                              "control changes (or other messages of three bytes, 1152 bytes of MIDI), as "
                              "much as a host's MIDI port carries beside the notes. Later drops are not said."))
            << said[0];
    }

    // The host block of 4096 samples runs as sub-blocks, whose frames together are cut to one
    // ceiling: said for the rack's output.
    EXPECT_EQ (linesStarting ("flood 4096", "rack: The rack's MIDI output: ").size(), 1) << get ("flood 4096").out;
    EXPECT_EQ (linesStarting ("flood", "rack: The rack's MIDI output: ").size(), 0) << get ("flood").out;
}

TEST_F (RenderScriptOutput, NotesAFullOutputRefusesAreSaidOnce)
{
    const auto& render = get ("fill");
    ASSERT_EQ (render.exitCode, 0) << render.err;

    const auto said = linesStarting ("fill", "script: ");
    ASSERT_EQ (said.size(), 1) << render.out;
    EXPECT_TRUE (said[0].startsWith ("script: " + scriptNamed ("Fill") + ": ")) << said[0];
    EXPECT_TRUE (said[0].endsWith (" note starts were not played: the machine's output holds at most 32 notes at "
                                   "once, and the script's notes filled it (a Note with velocity 0 ends one). Later "
                                   "ones are not said."))
        << said[0];
}

TEST_F (RenderScriptOutput, AnErrorsBytesReachTheOutputOnOneLine)
{
    const auto& render = get ("bytes");
    ASSERT_EQ (render.exitCode, 0) << render.err;

    EXPECT_EQ (linesStarting ("bytes", "script: "),
               juce::StringArray ("script: " + scriptNamed ("Bytes")
                                  + ", line 3: a\\x00b\\xff\\xfe c\\x1b[31m\\x0aScript \"x\": fake"))
        << render.out;
    EXPECT_FALSE (render.out.containsChar ((juce::juce_wchar) 0x1b)) << "no escape reaches the terminal";

    const auto midi = readMidiFile (render.midiFile);
    ASSERT_NE (midi, nullptr);
    EXPECT_EQ (notesOf (*midi).size(), 15u);
}
