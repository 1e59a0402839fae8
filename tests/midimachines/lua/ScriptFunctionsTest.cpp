// The script functions as a script calls them inside a render-thread callback, where they edit the
// machine's frame at once: Note, AfterTouch, Bend and Control with good, odd and hostile arguments
// (NaN, infinities, huge numbers, strings), Print, Lfo and Env; and the same functions at a
// script's top level (the message thread), where their edits wait for the render thread.

#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using fixtures::bytesOf;
using fixtures::ScriptRig;

namespace
{
/** A rig whose OnNote runs `code` once; the frame holds `held` before. */
struct CallRig : ScriptRig
{
    CallRig (const std::string& code, std::vector<TrackedNote> held = {})
        : ScriptRig ("function OnNote (c, p, v) " + code + " end")
    {
        frame.notes = std::move (held);
        api.beginBlock();
        api.callNote (1, 60, 100, 0.0);
    }
};

struct NoteState
{
    int channel, pitch, frames;
    float level, pitch_;

    bool operator== (const NoteState& o) const
    {
        return channel == o.channel && pitch == o.pitch && frames == o.frames && level == o.level && pitch_ == o.pitch_;
    }
};

std::ostream& operator<< (std::ostream& out, const NoteState& n)
{
    return out << "{" << n.channel << ", " << n.pitch << ", age " << n.frames << ", level " << n.level << ", pitch "
               << n.pitch_ << "}";
}

std::vector<NoteState> statesOf (const std::vector<TrackedNote>& notes)
{
    std::vector<NoteState> states;
    for (const auto& n : notes)
        states.push_back ({ n.channel, n.pitch, n.frames, n.levelHistory.latest(), n.pitchHistory.latest() });
    return states;
}

TrackedNote held (int channel, int pitch)
{
    return fixtures::note (channel, pitch, 5, 80.0f);
}
} // namespace

TEST (ScriptFunctions, NoteAfterTouchAndBendEditTheNoteListOrDoNothing)
{
    const auto n40 = NoteState { 1, 40, 5, 80.0f, 40.0f };
    const auto n60 = NoteState { 1, 60, 5, 80.0f, 60.0f };

    const struct
    {
        const char* code;
        std::vector<NoteState> expected; // the frame held notes 40 and 60 on channel 1 before
    } cases[] = {
        // A new note starts at age 0: the block's ageing makes it new for the next stage.
        { "Note (1, 64, 100)", { n40, n60, { 1, 64, 0, 100.0f, 64.0f } } },
        { "Note (1, 60, 0.5)", { n40 } },      // the velocity truncates to 0: the note ends
        { "Note (1, 60, 100)", { n40, n60 } }, // already held: refused
        { "Note (1, 64, 100, 1)", { n40, n60 } },
        { "Note (0, 64, 100)", { n40, n60 } },
        { "Note (17, 64, 100)", { n40, n60 } },
        { "Note (1, 128, 100)", { n40, n60 } },
        { "Note (1, -1, 100)", { n40, n60 } },
        { "Note (1, nil, 100)", { n40, n60, { 1, 0, 0, 100.0f, 0.0f } } },
        { "Note (1, '64', 100)", { n40, n60, { 1, 64, 0, 100.0f, 64.0f } } },
        { "Note (1, 64, 200)", { n40, n60, { 1, 64, 0, 127.0f, 64.0f } } },
        { "Note (1.9, 64.7, 99.9)", { n40, n60, { 1, 64, 0, 99.0f, 64.0f } } },
        { "Note (1, 64, math.huge)", { n40, n60, { 1, 64, 0, 127.0f, 64.0f } } },
        { "Note (1, 60, -math.huge)", { n40 } },
        { "Note (1, 1e300, 1)", { n40, n60 } },
        { "Note (1e300, 64, 1)", { n40, n60 } },
        { "Note (0/0, 64, 100)", { n40, n60 } },
        { "Note (1, 0/0, 100)", { n40, n60 } },
        { "Note (1, 64, 0/0)", { n40, n60 } },
        { "Note (1, 64, {})", { n40, n60 } }, // no velocity: a note end of a key nobody holds

        { "AfterTouch (1, 40, 300)", { { 1, 40, 5, 127.0f, 40.0f }, n60 } },
        { "AfterTouch (1, 40, 33.7)", { { 1, 40, 5, 33.0f, 40.0f }, n60 } },
        { "AfterTouch (1, 40, 0/0)", { n40, n60 } },
        { "AfterTouch (2, 40, 10)", { n40, n60 } },
        { "AfterTouch ('x', 40, 10)", { n40, n60 } },

        { "Bend (1, 40, 0.25)", { { 1, 40, 5, 80.0f, 40.25f }, n60 } },
        { "Bend (1, 0, 0.5)", { n40, n60 } },                          // pitch 0 is refused here
        { "Bend (1, 40, 1e9)", { { 1, 40, 5, 80.0f, 136.0f }, n60 } }, // limited to 96 semitones
        { "Bend (1, 40, -math.huge)", { { 1, 40, 5, 80.0f, -56.0f }, n60 } },
        { "Bend (1, 40, 0/0)", { n40, n60 } },
        { "Bend (1, 40, 'x')", { n40, n60 } }, // not numeric: a bend of 0 to the key itself
        { "Bend (1, 40)", { n40, n60 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        CallRig rig (c.code, { held (1, 40), held (1, 60) });
        ASSERT_TRUE (rig.loaded) << rig.error;

        EXPECT_EQ (statesOf (rig.frame.notes), c.expected);
        EXPECT_TRUE (rig.console().isEmpty());
    }
}

TEST (ScriptFunctions, ControlSendsAControlChangeAtTheBlocksStart)
{
    using Bytes = std::vector<std::vector<int>>;

    const struct
    {
        const char* code;
        Bytes expected;
    } cases[] = {
        { "Control (1, 7, 300)", { { 0xb0, 7, 127 } } },
        { "Control (16, 1, -5)", { { 0xbf, 1, 0 } } },
        { "Control (1, 200, 10)", {} },
        { "Control (1, 'x', 10)", { { 0xb0, 0, 10 } } },
        { "Control (1, 7, 1e300)", { { 0xb0, 7, 127 } } },
        { "Control (1, 7, 0/0)", {} },
        { "Control (1, 0/0, 3)", {} },
        { "Control (17, 7, 3)", {} },
        { "Control (1, 7)", {} },
        { "Control (1, 7, 3, 4)", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        CallRig rig (c.code);
        ASSERT_TRUE (rig.loaded) << rig.error;
        EXPECT_EQ (bytesOf (rig.frame.midi), c.expected);

        for (const auto event : rig.frame.midi)
            EXPECT_EQ (event.samplePosition, 0);
    }
}

TEST (ScriptFunctions, PrintLfoAndEnvWriteWhatTheScriptExpects)
{
    const struct
    {
        const char* code;
        const char* line;
    } cases[] = {
        { "Print ('a', 1, nil, true)", "a 1 nil true" },
        { "Print ()", "" },
        { "Print (1.5, -0)", "1.5 -0" },
        { "Print ('Caf\\195\\169')", "Caf\xc3\xa9" }, // UTF-8 reads as written
        { "Print ('\\233t\\233')", "\\xe9t\\xe9" },   // not UTF-8: shown as its bytes
        { "Print (Lfo (1, 1000))", "1" },
        { "Print (math.abs (Lfo (2, 1000)) < 1e-7)", "true" },
        { "local x = Lfo (1) Print (x)", "nil" },
        { "local x = Lfo (1, 2, 3) Print (x)", "nil" },
        { "Print (Env ({ 0.5, 1, 0.5, 0 }, 250))", "0.5" },
        { "Print (Env ({ 0.5, 1, 0.5, 0 }, 750))", "0.5" },
        { "Print (Env ({ 0.5, 1, 0.5, 0 }, 2000))", "0" },
        { "Print (Env ({ 0.5 }, 100))", "0" },
        { "Print (Env ({ 'x', 1, 0.5, 0 }, 0))", "1" }, // a duration that is no number counts as 0
        { "local x = Env (5, 100) Print (x)", "nil" },
        { "local x = Env ({}) Print (x)", "nil" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        CallRig rig (c.code);
        ASSERT_TRUE (rig.loaded) << rig.error;
        EXPECT_EQ (rig.console(), juce::StringArray (juce::String::fromUTF8 (c.line)));
    }
}

TEST (ScriptFunctions, PrintGoesThroughTheScriptsTostring)
{
    const struct
    {
        const char* code;
        const char* contains;
    } cases[] = {
        { "tostring = function (v) return '<' .. type (v) .. '>' end Print (1, 'x')", "<number> <string>" },
        { "tostring = function () return {} end Print (1)", "'tostring' must return a string to 'print'" },
        { "tostring = nil Print (1)", "attempt to call a nil value" },
        { "tostring = function () error ('refused') end Print (1)", "refused" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        CallRig rig (c.code);
        ASSERT_TRUE (rig.loaded) << rig.error;
        const auto lines = rig.console();
        ASSERT_EQ (lines.size(), 1);
        EXPECT_TRUE (lines[0].contains (c.contains)) << lines[0];
    }
}

TEST (ScriptFunctions, AtTheTopLevelTheEditsWaitForTheRenderThread)
{
    ScriptRig rig ("Note (1, 50, 90) Control (2, 7, 3) Bend (1, 50, 0.5) Note (1, 51, 90) Note (1, 51, 0)");
    ASSERT_TRUE (rig.loaded) << rig.error;

    // The main chunk runs on the message thread: nothing touches the frame the render thread owns.
    EXPECT_TRUE (rig.frame.notes.empty());
    EXPECT_TRUE (rig.frame.midi.isEmpty());

    // A note started and ended in one block sounds for that block.
    rig.api.applyPendingEdits (rig.frame);
    EXPECT_EQ (statesOf (rig.frame.notes),
               (std::vector<NoteState> { { 1, 50, 0, 90.0f, 50.5f }, { 1, 51, 0, 90.0f, 51.0f } }));
    EXPECT_EQ (bytesOf (rig.frame.midi), (std::vector<std::vector<int>> { { 0xb1, 7, 3 } }));

    // Applied once; the short note ends with the next block.
    rig.api.beginOutputBlock();
    rig.api.applyPendingEdits (rig.frame);
    EXPECT_EQ (statesOf (rig.frame.notes), (std::vector<NoteState> { { 1, 50, 0, 90.0f, 50.5f } }));
}

// loadfile, dofile and require read no file in an audio callback: the call stops with the reason,
// and require gives a module loaded already.
TEST (ScriptFunctions, FilesAreLoadedOutsideTheAudioCallbacksOnly)
{
    fixtures::ScriptFolder folder;
    folder.write ("Set.lua", "fromFile = 1");
    const auto path = folder.get().getChildFile ("Set.lua").getFullPathName().quoted ('\'').toStdString();
    TarvexFrame frame;

    LuaAPI api (folder.get(), &frame, fixtures::testLimits());
    juce::String error;
    ASSERT_TRUE (api.runScript ("package.loaded.Mine = { value = 5 } "
                                "function OnNote () Print (require ('Mine').value) dofile ("
                                    + path + ") end function OnStart () Print (fromFile) end",
                                error))
        << error;

    api.beginBlock();
    api.callNote (1, 60, 100, 0.0);
    const auto lines = fixtures::consoleOf (api);
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "5");
    EXPECT_TRUE (lines[1].contains ("dofile is not run in an audio callback")) << lines[1];

    juce::String description, link;
    api.callStart (description, link, 0.0);
    EXPECT_EQ (fixtures::consoleOf (api).joinIntoString ("|"), "nil");
}

TEST (ScriptFunctions, IncludeRunsAFileOfTheScriptsFolderOutsideTheAudioCallbacks)
{
    fixtures::ScriptFolder folder;
    folder.write ("Helpers/Scales.lua", "Major = { 0, 2, 4, 5, 7, 9, 11 }");
    folder.write ("Broken.lua", "x = = 1");
    folder.write ("Text.lua", "fromText = 1");
    TarvexFrame frame;

    LuaAPI api (folder.get(), &frame, fixtures::testLimits());
    juce::String error;
    ASSERT_TRUE (
        api.runScript ("Include ('Helpers/Scales.lua') Include ('Broken.lua') Include ('Missing.lua') "
                       "Include ("
                           + folder.get().getChildFile ("Text.lua").getFullPathName().quoted ('\'').toStdString()
                           + ") function OnNote () Include ('Helpers/Scales.lua') end "
                             "function OnStart () Print (#Major, fromText, x) end",
                       error))
        << error;

    juce::String description, link;
    api.callStart (description, link, 0.0);
    EXPECT_EQ (fixtures::consoleOf (api), juce::StringArray ({ "7 1 nil" }));

    // In a render-thread callback it reads no file and says why.
    api.beginBlock();
    api.callNote (1, 60, 100, 0.0);
    const auto lines = fixtures::consoleOf (api);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("Include(\"Helpers/Scales.lua\") is not run in an audio callback"));
}
