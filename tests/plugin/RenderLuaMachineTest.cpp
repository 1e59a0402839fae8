// A user's Lua MIDI machine through the renderer, as a user meets it: the script lies in the
// "MIDIMachines" folder of the user's home, the module list shows it, --slot puts it into the rack
// and the example's notes come out as the script says. A script whose OnNote raises after sending
// its note costs nothing of the MIDI, and one that does not load fails with the script's error.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace render;

const char* const octaveScript = "function OnNote (c, p, v) Note (c, p + 12, v) end\n";
const char* const raisingScript =
    "function OnNote (c, p, v)\r\n  Note (c, p, v)\r\n  error ('after the note')\r\nend\r\n";

class RenderLuaMachine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new juce::File (makeTemporaryFolder ("render-home"));
        const auto scripts = userFolderOf (*home).getChildFile ("MIDIMachines");
        scripts.createDirectory();
        scripts.getChildFile ("Octave.lua").replaceWithText (octaveScript);
        scripts.getChildFile ("Raising.lua").replaceWithText (raisingScript);
        scripts.getChildFile ("Broken.lua").replaceWithText ("x = = 1");
        scripts.getChildFile ("transposer.lua").replaceWithText (octaveScript); // a name the list leaves out
        scripts.getChildFile ("Helpers").createDirectory();
        scripts.getChildFile ("Helpers").getChildFile ("Scales.lua").replaceWithText ("Scales = {}");

        const auto example = exampleRecording.getFullPathName();
        renders = new std::map<juce::String, Render>();
        (*renders)["plain"] = runRenderer ({ example });
        (*renders)["octave"] = runRenderer ({ "--slot", "midimachine1=Octave", example }, true, *home);
        (*renders)["raising"] = runRenderer ({ "--slot", "midimachine1=Raising", example }, true, *home);
        (*renders)["list"] = runRenderer ({ "--list-modules" }, false, *home);
    }

    static void TearDownTestSuite()
    {
        delete renders;
        delete home;
        renders = nullptr;
        home = nullptr;
    }

    static const Render& get (const char* name) { return renders->at (name); }

    static std::vector<Note> notes (const char* name)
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

TEST_F (RenderLuaMachine, AScriptThatDoesNotLoadFailsWithItsError)
{
    const auto render =
        runRenderer ({ "--slot", "midimachine1=Broken", exampleRecording.getFullPathName() }, true, *home);
    EXPECT_EQ (render.exitCode, 2);
    EXPECT_TRUE (render.err.contains ("no module \"Broken\" for the slot midimachine1 (1: unexpected symbol near '=')"))
        << render.err;
    EXPECT_FALSE (render.midiFile.exists());
}
