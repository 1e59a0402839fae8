// Scripts that once held the render for minutes, played through the renderer as a user plays them:
// a main chunk that reads a line of a sparse file of 64 GB is refused at once, naming the limit
// that stopped it; an OnStart that reads the lines of /proc/self/pagemap is stopped, said, and the
// example plays with every note; an OnFrame that compares two long equal strings without end, in
// all four MIDI machine slots, is stopped block after block until each machine switches its script
// off, which is said once for each, and every note comes out as a plain render's do. An error of
// OnEnd, or its stop, is said in the renderer's output as the other callbacks' are (the renderer
// ends the scripts after the play). The long forms ("RenderScriptBoundsLong", label "long") play
// the same with strings of 12 MB, and an OnStart and an OnEnd that compare without end, which
// their processor time (10 s each) stops.

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace render;

/** A script that compares two equal strings of `bytes` without end in `callback`. */
juce::String endlessCompare (const char* callback, const char* bytes)
{
    return juce::String ("a = string.rep ('x', ") + bytes + ") b = string.rep ('x', " + bytes + ")\nfunction "
           + callback + " () while true do if a == b then end end end\n";
}

/** The renderer's `script:` lines. */
juce::StringArray scriptLines (const Render& render)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (render.out))
        if (line.startsWith ("script: "))
            lines.add (line.fromFirstOccurrenceOf ("script: ", false, false));
    return lines;
}

/** The lines that contain text. */
int countContaining (const juce::StringArray& lines, const juce::String& text)
{
    int count = 0;
    for (const auto& line : lines)
        count += line.contains (text) ? 1 : 0;
    return count;
}

const juce::String stoppedInBlock = "stopped: ran past the 100000 Lua instructions of an audio block";
const juce::String callStopped = "stopped: the script ran longer than 20000000 Lua instructions";
const juce::String switchedOffInPlay = "The script is switched off: its calls were stopped at their limit in 16 audio "
                                       "blocks in a row.";

class RenderScriptBounds : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new juce::File (makeTemporaryFolder ("render-bounds-home"));
        const auto scripts = scriptsFolderOf (*home);

        // A file of 64 GB that takes no room.
        const auto sparse = home->getChildFile ("sparse.bin");
        sparse.create();
        sparseMade = ::truncate (sparse.getFullPathName().toRawUTF8(), (off_t) 64 << 30) == 0;

        scripts.getChildFile ("SparseLine.lua")
            .replaceWithText ("local line = io.open (" + sparse.getFullPathName().quoted ('\'')
                              + ", 'rb'):read ('*l')\nfunction OnNote (c, p, v) Note (c, p, v) end\n");
        scripts.getChildFile ("PageMap.lua")
            .replaceWithText ("function OnStart ()\n  for line in io.lines ('/proc/self/pagemap') do end\nend\n"
                              "function OnNote (c, p, v) Note (c, p, v) end\n");
        scripts.getChildFile ("Compare.lua").replaceWithText (endlessCompare ("OnFrame", "4e6"));
        scripts.getChildFile ("EndRaises.lua").replaceWithText ("function OnEnd ()\n  error ('the end fails')\nend\n");
        scripts.getChildFile ("EndLoops.lua").replaceWithText ("function OnEnd ()\n  while true do end\nend\n");

        const auto example = exampleRecording.getFullPathName();
        renders = new std::map<juce::String, Render>();
        (*renders)["plain"] = runRenderer ({ example });
        if (sparseMade)
            (*renders)["sparse line"] = runRenderer ({ "--slot", "midimachine1=SparseLine", example }, true, *home);
        (*renders)["page map"] = runRenderer ({ "--slot", "midimachine1=PageMap", example }, true, *home);
        (*renders)["compare"] =
            runRenderer ({ "--slot", "midimachine1=Compare", "--slot", "midimachine2=Compare", "--slot",
                           "midimachine3=Compare", "--slot", "midimachine4=Compare", example },
                         true, *home);
        (*renders)["end raises"] = runRenderer ({ "--slot", "midimachine1=EndRaises", example }, true, *home);
        (*renders)["end loops"] = runRenderer ({ "--slot", "midimachine1=EndLoops", example }, true, *home);
    }

    static void TearDownTestSuite()
    {
        delete renders;
        renders = nullptr;
        delete home;
        home = nullptr;
    }

    static const Render& get (const juce::String& name) { return renders->at (name); }

    static juce::String scriptFile (const juce::String& name)
    {
        return scriptsFolderOf (*home).getChildFile (name + ".lua").getFullPathName();
    }

    static inline juce::File* home = nullptr;
    static inline std::map<juce::String, Render>* renders = nullptr;
    static inline bool sparseMade = false;
};
} // namespace

TEST_F (RenderScriptBounds, AMainChunkThatReadsALineOfASparseFileIsRefusedNamingItsLimit)
{
    if (! sparseMade)
        GTEST_SKIP() << "the file system holds no sparse file of 64 GB";

    const auto& refused = get ("sparse line");
    EXPECT_NE (refused.exitCode, 0);
    EXPECT_TRUE (refused.err.contains ("Script \"SparseLine\" (" + scriptFile ("SparseLine")
                                       + "), line 1: not enough memory (a script may hold 64 MB)\n"))
        << refused.err;
}

TEST_F (RenderScriptBounds, AnOnStartThatReadsTheLinesOfThePageMapIsStoppedAndTheExamplePlays)
{
    const auto& played = get ("page map");
    ASSERT_EQ (played.exitCode, 0) << played.err;
    EXPECT_EQ (pitchesOf (played), pitchesOf (get ("plain")));

    const auto lines = scriptLines (played);
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("Script \"PageMap\" (" + scriptFile ("PageMap") + "), line 2: ")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith (callStopped) || lines[0].endsWith ("not enough memory (a script may hold 64 MB)"))
        << lines[0];
}

TEST_F (RenderScriptBounds, FourSlotsComparingWithoutEndAreSwitchedOffAndEveryNoteComesOut)
{
    const auto& played = get ("compare");
    ASSERT_EQ (played.exitCode, 0) << played.err;
    EXPECT_EQ (pitchesOf (played), pitchesOf (get ("plain")));

    // Each slot's machine says its stop once and its switch-off once.
    const auto lines = scriptLines (played);
    EXPECT_EQ (lines.size(), 8) << lines.joinIntoString ("\n");
    EXPECT_EQ (countContaining (lines, "line 2: " + stoppedInBlock), 4) << lines.joinIntoString ("\n");
    EXPECT_EQ (countContaining (lines, "Script \"Compare\" (" + scriptFile ("Compare") + "): " + switchedOffInPlay), 4)
        << lines.joinIntoString ("\n");
}

TEST_F (RenderScriptBounds, AnErrorOfOnEndAndItsStopAreSaid)
{
    for (const auto& [name, said] : { std::pair<juce::String, juce::String> { "end raises", "line 2: the end fails" },
                                      { "end loops", "line 2: " + callStopped } })
    {
        SCOPED_TRACE (name);
        const auto& played = get (name);
        ASSERT_EQ (played.exitCode, 0) << played.err;
        EXPECT_EQ (pitchesOf (played), pitchesOf (get ("plain")));

        const auto script = name == "end raises" ? juce::String ("EndRaises") : juce::String ("EndLoops");
        const auto lines = scriptLines (played);
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[0], "Script \"" + script + "\" (" + scriptFile (script) + "), " + said);
    }
}

// The cases as the hostile scripts played them: strings of 12 MB, and the calls off the audio
// thread that only their processor time stops (10 s each).
TEST (RenderScriptBoundsLong, TheRunawayScriptsEndTheRenderWithEveryNoteAndSayTheirStops)
{
    const auto home = makeTemporaryFolder ("render-bounds-long-home");
    const auto scripts = scriptsFolderOf (home);
    scripts.getChildFile ("Compare.lua").replaceWithText (endlessCompare ("OnFrame", "12e6"));
    scripts.getChildFile ("StartCompare.lua")
        .replaceWithText (endlessCompare ("OnStart", "12e6") + "function OnFrame () while true do end end\n");
    scripts.getChildFile ("EndCompare.lua").replaceWithText (endlessCompare ("OnEnd", "12e6"));

    const auto example = exampleRecording.getFullPathName();
    const auto plain = runRenderer ({ example });
    const auto script = [&] (const char* name) {
        return "Script \"" + juce::String (name) + "\" ("
               + scripts.getChildFile (juce::String (name) + ".lua").getFullPathName() + ")";
    };

    const auto compare = runRenderer ({ "--slot", "midimachine1=Compare", "--slot", "midimachine2=Compare", "--slot",
                                        "midimachine3=Compare", "--slot", "midimachine4=Compare", example },
                                      true, home);
    ASSERT_EQ (compare.exitCode, 0) << compare.err;
    EXPECT_EQ (pitchesOf (compare), pitchesOf (plain));
    EXPECT_EQ (countContaining (scriptLines (compare), script ("Compare") + ": " + switchedOffInPlay), 4);

    const auto start = runRenderer ({ "--slot", "midimachine1=StartCompare", example }, true, home);
    ASSERT_EQ (start.exitCode, 0) << start.err;
    EXPECT_EQ (pitchesOf (start), pitchesOf (plain));
    const auto startLines = scriptLines (start);
    ASSERT_EQ (startLines.size(), 2) << startLines.joinIntoString ("\n");
    EXPECT_EQ (startLines[0], script ("StartCompare") + ", line 2: " + callStopped);
    EXPECT_EQ (startLines[1],
               script ("StartCompare")
                   + ": The script is switched off: OnStart was stopped at its limit of 10 s of processor "
                     "time. Its callbacks are no longer called, and the machine passes its notes through "
                     "until the script or its patch is loaded again.");

    const auto end = runRenderer ({ "--slot", "midimachine1=EndCompare", example }, true, home);
    ASSERT_EQ (end.exitCode, 0) << end.err;
    EXPECT_EQ (pitchesOf (end), pitchesOf (plain));
    EXPECT_EQ (scriptLines (end), juce::StringArray (script ("EndCompare") + ", line 2: " + callStopped));
}
