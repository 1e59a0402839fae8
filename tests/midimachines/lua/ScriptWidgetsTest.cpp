// A script's widgets as the machine's parameters: what Knob, List, Text and File make, their
// ranges, kinds and texts, the globals behind their values, a chosen file reaching OnFileLoaded,
// the editor layout, unsound declarations mended with a console line, and the values surviving
// the machine's state (whole, cut short, or with values out of range).

#include "midimachines/lua/LuaMachineState.h"
#include "support/LuaScripts.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using fixtures::ScriptMachine;

namespace
{
// Equality is exact, with no tolerance, so an expected bound has to be the very double the machine
// reports; a NaN in any field makes two ranges unequal.
struct Range
{
    double minimum, maximum, step;
    bool operator== (const Range& o) const { return minimum == o.minimum && maximum == o.maximum && step == o.step; }
};

// Besides returning the range, this checks on every use that the parameter is not reported as
// discrete, including lists, whose values go up in steps of 1.
Range rangeOf (LuaMidiProcessor& machine, int index)
{
    Range r {};
    // Starts as true so that the check below passes only when getParameterRange really writes
    // false.
    bool discrete = true;
    machine.getParameterRange (index, r.minimum, r.maximum, r.step, discrete);
    EXPECT_FALSE (discrete);
    return r;
}

// Widget calls have to run inside OnStart to make anything, because the same calls in the main
// chunk reach no machine.
std::string inStart (const std::string& body)
{
    return "function OnStart (info)\n" + body + "\nend\n";
}
} // namespace

// Each row runs one call in a machine of its own, so the widget is at index 0 and the console
// holds nothing from another row.
TEST (ScriptWidgets, EachWidgetCallMakesOneParameterOfItsKindAndRange)
{
    const struct
    {
        const char* call;
        const char* name;
        // Knobs and lists both report 0, text widgets 1 and file widgets 2.
        int kind;
        // A list's range counts its items from 1, so three items give 1 to 3 in steps of 1. A text
        // such as '0x10' is read as the number 16, while bounds left out altogether become 0 and 1
        // with a step of 0.01.
        Range range;
    } cases[] = {
        { "Knob ('cc')", "cc", 0, { 0, 1, 0.01 } },
        { "Knob ('cc', 0, 'x')", "cc", 0, { 0, 1, 0.01 } }, // a given bound that is not numeric is 0
        { "Knob ('cc', 0, 0, 'y')", "cc", 0, { 0, 0, 0.01 } },
        { "Knob ('bpm', 0, 10, 1000, 10)", "bpm", 0, { 10, 1000, 10 } },
        { "Knob (7, 1, '2', '0x10', 1)", "7", 0, { 2, 16, 1 } }, // numbers as texts and texts as numbers
        { "List ('mode', 1, 'a', {}, 3)", "mode", 0, { 1, 3, 1 } },
        { "Text (2, 'Hello')", "Hello", 1, { 0, 0, 0 } },
        { "File ('notes', 1)", "notes", 2, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        ScriptMachine rig (inStart (c.call));
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        auto& m = *rig.machine;

        ASSERT_EQ (m.getNumParameters(), 1);
        EXPECT_EQ (m.getParameterName (0), c.name);
        EXPECT_EQ (m.getParameterKind (0), c.kind);
        EXPECT_EQ (rangeOf (m, 0), c.range);
        EXPECT_EQ (m.getParameterUnit (0), "");
        EXPECT_TRUE (rig.console().isEmpty());
    }

    // An item that is neither text nor number still takes its place: the table becomes "?", so the
    // 3 after it stays the third item and the script's numbering holds.
    ScriptMachine list (inStart ("List ('mode', 1, 'a', {}, 3)"));
    const auto* widget = dynamic_cast<const LuaMidiProcessor::List*> (list.machine->getWidget (0));
    ASSERT_NE (widget, nullptr);
    EXPECT_EQ (widget->items, (std::vector<std::string> { "a", "?", "3" }));
    EXPECT_EQ (widget->group, 1);

    // Unlike the other kinds, a text widget may go without its text: it is still made, with an
    // empty name, and keeps its group.
    ScriptMachine text (inStart ("Text (2)"));
    ASSERT_EQ (text.machine->getNumParameters(), 1);
    EXPECT_EQ (text.machine->getParameterName (0), "");
    EXPECT_EQ (text.machine->getWidget (0)->group, 2);
}

// Three calls are tried from three places, and only the one in OnStart makes a widget.
TEST (ScriptWidgets, OnlyWidgetCallsOnTheMessageThreadAfterTheMainChunkMakeWidgets)
{
    // At the top level the machine is not listening yet; in an audio callback widgets are refused.
    ScriptMachine rig ("Knob ('top')\n" + inStart ("Knob ('start')") + "function OnNote (c, p, v) Knob ('late') end\n");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    TarvexFrame input;
    // The note is there to make process call OnNote, which tries to make a widget while a block
    // runs.
    input.notes.push_back (TrackedNote::create (1, 40, 90.0f));
    juce::AudioBuffer<float> audio;
    rig.machine->process (audio, &input);

    ASSERT_EQ (rig.machine->getNumParameters(), 1);
    EXPECT_EQ (rig.machine->getParameterName (0), "start");
    const auto console = rig.console();
    // The one line comes from the refused call in OnNote; the call in the main chunk is dropped
    // without a word.
    ASSERT_EQ (console.size(), 1);
    EXPECT_TRUE (console[0].contains ("Knob")) << console[0];
}

// A widget keeps no value of its own: reading a parameter reads the global with the widget's name,
// and setting it writes that global. Declaring the widget leaves the global alone, so cc is still
// 7 after OnStart.
TEST (ScriptWidgets, ValuesLiveInTheScriptsGlobals)
{
    ScriptMachine rig ("cc = 7\nmode = 2\nlabel = 3\nname = 'x'\n"
                       + inStart ("Knob ('cc', 0, 0, 127, 1) List ('mode', 0, 'No', 'Yes') Text (0, 'label') "
                                  "Knob ('name') Knob ('missing')")
                       + "function Read () Print (cc, mode) end");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    auto& m = *rig.machine;

    EXPECT_EQ (m.getParameter (0), 7.0);
    EXPECT_EQ (m.getParameter (1), 2.0);
    EXPECT_EQ (m.getParameter (2), 3.0); // a text widget reads the global of its text
    EXPECT_EQ (m.getParameter (3), 0.0); // a string
    EXPECT_EQ (m.getParameter (4), 0.0); // nil
    // An index past the last of the five widgets reads as 0 and is no error.
    EXPECT_EQ (m.getParameter (9), 0.0); // no such widget

    m.setParameter (0, 99.0);
    EXPECT_EQ (m.getParameter (0), 99.0);
    m.setParameter (0, 500.0); // limited to the knob's range
    EXPECT_EQ (m.getParameter (0), 127.0);
    // A list is limited just as a knob is: with two items its range is 1 to 2, so -3 becomes 1.
    m.setParameter (1, -3.0);
    EXPECT_EQ (m.getParameter (1), 1.0);
    // NaN compares false with both bounds, so a comparison with the range cannot catch it. The 127
    // left by the limited 500 has to stay in place.
    m.setParameter (0, std::nan (""));
    EXPECT_EQ (m.getParameter (0), 127.0);

    // Names come in the order of the calls, whatever the kind, and a text widget is listed under
    // its text.
    juce::StringArray names;
    m.getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "cc", "mode", "label", "name", "missing" }));
}

TEST (ScriptWidgets, TheDisplayTextShowsListItemsTextsPathsAndNumbers)
{
    ScriptMachine rig ("mode = 2\nk = 0.5\n"
                       + inStart ("List ('mode', 0, 'No', 'Yes') Knob ('k', 0, 0, 200, 0.01) Text (0, 'Hello') "
                                  "File ('f') Knob ('s')"));
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    auto& m = *rig.machine;

    // A list's value is rounded to the nearest item, so 1.6 shows item 2, "Yes". Where there is no
    // such item, as for 0 and 3 in a list of two, the number itself is shown. Numbers have at most
    // six significant digits: 123.4567 becomes "123.457" and 1e-7 becomes "1e-07".
    const struct
    {
        double mode, k;
        const char* shownMode;
        const char* shownK;
    } cases[] = {
        { 2, 0.5, "Yes", "0.5" },   { 1.6, 127, "Yes", "127" },      { 0, 0.01, "0", "0.01" },
        { 1, 1e-7, "No", "1e-07" }, { 3, 123.4567, "3", "123.457" },
    };

    // The script may hold any number in a list's global.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // The global is written directly because setParameter would limit mode to 1 to 2, and the
        // rows with 0 and 3 could then never occur.
        ASSERT_TRUE (m.getAPI()->setNumberGlobal ("mode", c.mode));
        ASSERT_TRUE (m.getAPI()->setNumberGlobal ("k", c.k));
        m.refreshParameterMirrors(); // as every block that runs the script does
        EXPECT_EQ (m.getParameterText (0), c.shownMode);
        EXPECT_EQ (m.getParameterText (1), c.shownK);
    }

    EXPECT_EQ (m.getParameterText (2), "Hello");
    EXPECT_EQ (m.getParameterText (3), ""); // no path chosen
    ASSERT_TRUE (m.getAPI()->setStringGlobal ("s", "text"));
    EXPECT_EQ (m.getParameterText (4), "0"); // a knob whose global holds a string
}

// OnFileLoaded runs while the widget's global still holds the path before it. The script prints
// that global to show the order: nil for the first file, then the first path when the second is
// chosen.
TEST (ScriptWidgets, AChosenFileReachesOnFileLoadedBeforeItsPathIsSet)
{
    // The temporary home has to exist before a path is chosen, since "~" in the first row is
    // looked up there.
    fixtures::TemporaryHome home;
    const auto file = home.getHome().getChildFile ("bass lines.txt");
    // The text has four lines, the third one empty. The script gets them in a table that starts at
    // 0, so its # gives 3 and the script adds 1 to print 4.
    ASSERT_TRUE (file.replaceWithText ("40 43\n45\n\n47"));

    ScriptMachine rig (inStart ("File ('song')") + R"(
function OnFileLoaded (name, lines)
    Print (name, song, #lines + 1, lines[0], lines[1], lines[3])
end)");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    auto& m = *rig.machine;

    // The rows share one machine and depend on their order: the second expects the path that the
    // first one left in the global.
    const struct
    {
        juce::String chosen;
        const char* console; // what OnFileLoaded printed, or empty when it was not called
    } cases[] = {
        { "~/bass lines.txt", "song nil 4 40 43 45 47" },
        { file.getFullPathName(), "song ~/bass lines.txt 4 40 43 45 47" },
        { "bass lines.txt", "" },                                       // not a path from "~" or "/"
        { home.getHome().getFullPathName(), "" },                       // a folder
        { home.getHome().getChildFile ("gone").getFullPathName(), "" }, // missing
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        m.setParameterText (0, c.chosen);
        // Taking the console after each choice empties it, so a row sees only what its own path
        // caused. Joining with "|" would make a second call of OnFileLoaded show up as a mismatch.
        const auto console = rig.console();
        EXPECT_EQ (console.joinIntoString ("|"), c.console);
        // The chosen path is kept and shown as it was given, even when nothing could be loaded
        // from it.
        EXPECT_EQ (m.getParameterText (0), c.chosen);
    }

    // Only file widgets take a text.
    ScriptMachine knob ("k = 3\n" + inStart ("Knob ('k', 0, 0, 10)"));
    knob.machine->setParameterText (0, "/etc/hostname");
    EXPECT_EQ (knob.machine->getParameter (0), 3.0);
}

// The layout is a list of widget indices in which -2 starts the next column. A column takes the
// number of widgets divided by the columns, rounded up: 5 widgets in 2 columns give 3, so -2
// follows index 2. With 3 widgets in 5 columns each gets its own, and the empty columns add no -2.
// A single widget in two columns is followed by two of them.
TEST (ScriptWidgets, TheLayoutGroupsTheWidgetsForTheEditorsColumns)
{
    const struct
    {
        int widgets, columns;
        std::vector<int> order;
    } cases[] = {
        { 5, 2, { 0, 1, 2, -2, 3, 4 } },
        { 4, 2, { 0, 1, -2, 2, 3 } },
        { 1, 2, { 0, -2, -2 } },
        { 6, 3, { 0, 1, -2, 2, 3, -2, 4, 5 } },
        { 3, 5, { 0, -2, 1, -2, 2 } },
        { 3, 0, { 0, 1, 2 } },  // no columns: one column
        { 3, -4, { 0, 1, 2 } }, // the same
        { 0, 2, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.widgets << " widgets, " << c.columns << " columns");
        std::string calls;
        for (int i = 0; i < c.widgets; ++i)
            calls += "Knob ('k" + std::to_string (i) + "') ";
        ScriptMachine rig (inStart (calls));
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        std::vector<int> order;
        rig.machine->getParameterLayout (c.columns, order);
        EXPECT_EQ (order, c.order);
    }
}

// A declaration with a usable name still makes its widget, with the bad part replaced; without a
// name there is no global to hold the value, so no widget is made.
TEST (ScriptWidgets, UnsoundDeclarationsAreMendedWithAConsoleLine)
{
    const struct
    {
        const char* call;
        int widgets;
        // Bounds in the wrong order change places, and a step of 0 or less becomes 0.01. In Lua
        // 0/0 is NaN and 1/0 is infinity; they fall back to 0 and 1. Rows that make no widget
        // leave this empty, and it is not compared.
        Range range;
        const char* console; // a part of the one console line
    } cases[] = {
        { "Knob ('k', 0, 10, 2, 1)", 1, { 2, 10, 1 }, "swapped" },
        { "Knob ('k', 0, 0, 10, 0)", 1, { 0, 10, 0.01 }, "step" },
        { "Knob ('k', 0, 0, 10, -1)", 1, { 0, 10, 0.01 }, "step" },
        { "Knob ('k', 0, 0/0, 1/0, 1)", 1, { 0, 1, 1 }, "not a number" },
        { "List ('l', 0)", 1, { 1, 1, 1 }, "no items" },
        { "Knob ({})", 0, {}, "name" },
        { "List ('')", 0, {}, "name" },
        { "File (nil)", 0, {}, "name" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        ScriptMachine rig (inStart (c.call));
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        ASSERT_EQ (rig.machine->getNumParameters(), c.widgets);
        if (c.widgets > 0)
            EXPECT_EQ (rangeOf (*rig.machine, 0), c.range);

        const auto console = rig.console();
        // One line is expected even where two things are wrong, as with both bounds of the fourth
        // knob.
        ASSERT_EQ (console.size(), 1);
        EXPECT_TRUE (console[0].contains (c.console)) << console[0];
    }

    // A list without items shows its value as a number.
    ScriptMachine empty ("l = 1\n" + inStart ("List ('l', 0)"));
    EXPECT_EQ (empty.machine->getParameterText (0), "1");
}

//==============================================================================
namespace
{
// One widget of each kind and a second knob, at indices 0 to 4 in the order of the calls. The
// globals are set first so that a fresh machine has known values, and loaded counts the calls of
// OnFileLoaded.
const std::string stateScript = "cc = 7\nmode = 1\namount = 0.5\nHello = 4\n"
                                + inStart ("Knob ('cc', 0, 0, 127, 1) List ('mode', 0, 'a', 'b', 'c') "
                                           "Text (0, 'Hello') File ('song') Knob ('amount', 1, 0, 2)")
                                + "function OnFileLoaded (name, lines) loaded = (loaded or 0) + 1 end";

juce::MemoryBlock stateOf (LuaMidiProcessor& machine)
{
    juce::MemoryBlock state;
    machine.getState (state);
    return state;
}

// Display texts let numbers, list items and paths be compared in one go, in parameter order.
std::vector<juce::String> textsOf (LuaMidiProcessor& machine)
{
    std::vector<juce::String> texts;
    for (int i = 0; i < machine.getNumParameters(); ++i)
        texts.push_back (machine.getParameterText (i));
    return texts;
}
} // namespace

TEST (ScriptWidgets, ValuesSurviveTheMachinesState)
{
    fixtures::TemporaryHome home;
    const auto song = home.getHome().getChildFile ("song.txt");
    ASSERT_TRUE (song.replaceWithText ("1\n2"));

    ScriptMachine first (stateScript);
    ASSERT_NE (first.machine, nullptr) << first.error;
    first.machine->setParameter (0, 99.0);
    first.machine->setParameter (1, 3.0);
    first.machine->setParameter (4, 1.25);
    first.machine->setParameterText (3, song.getFullPathName());
    const auto state = stateOf (*first.machine);

    // The block as the machine's state lays it out: strings with their zero byte, doubles.
    LuaMachineState::Reader reader (state.getData(), state.getSize());
    EXPECT_EQ (reader.string(), "filename");
    EXPECT_EQ (reader.string(), first.machine->getScriptFile().getFullPathName());
    EXPECT_EQ (reader.string(), "parameters");
    EXPECT_EQ (reader.string(), "cc");
    EXPECT_EQ (reader.number(), 99.0);
    EXPECT_EQ (reader.string(), "mode");
    EXPECT_EQ (reader.number(), 3.0);
    EXPECT_EQ (reader.string(), "Hello");
    EXPECT_EQ (reader.number(), 4.0);
    // The "#" before the name marks an entry whose value is a string; the other entries hold a
    // double. A reader has to know this before it can tell where the next entry starts.
    EXPECT_EQ (reader.string(), "#song");
    EXPECT_EQ (reader.string(), song.getFullPathName());
    EXPECT_EQ (reader.string(), "amount");
    EXPECT_EQ (reader.number(), 1.25);
    EXPECT_TRUE (reader.atEnd());
    EXPECT_FALSE (reader.wasCut());

    ScriptMachine second (stateScript);
    second.machine->setState (state.getData(), (int) state.getSize());
    EXPECT_EQ (textsOf (*second.machine), textsOf (*first.machine));
    EXPECT_EQ (textsOf (*second.machine),
               (std::vector<juce::String> { "99", "c", "Hello", song.getFullPathName(), "1.25" }));
    // The global is nil in a fresh script, so 1 means that restoring the path called OnFileLoaded
    // exactly once.
    EXPECT_EQ (second.machine->getAPI()->getNumberGlobal ("loaded"), 1.0) << "the restored file was loaded";
    EXPECT_TRUE (second.console().isEmpty());

    // A widget without a name (a text widget with empty text) is left out; the ones after it are
    // still stored.
    ScriptMachine blank ("cc = 0.25\n" + inStart ("Text (0, '') Knob ('cc')"));
    const auto blankState = stateOf (*blank.machine);
    LuaMachineState::Reader two (blankState.getData(), blankState.getSize());
    EXPECT_EQ (two.string(), "filename");
    // The script's path is read only to get past it; strings and numbers have to be taken in the
    // order they were written.
    two.string();
    EXPECT_EQ (two.string(), "parameters");
    EXPECT_EQ (two.string(), "cc");
    EXPECT_EQ (two.number(), 0.25);
    EXPECT_TRUE (two.atEnd());

    ScriptMachine none (inStart ("Text (0, '')"));
    const auto noneState = stateOf (*none.machine);
    LuaMachineState::Reader three (noneState.getData(), noneState.getSize());
    // These two reads take "filename" and the path, after which the block has to end: even the
    // word "parameters" is left out.
    three.string();
    three.string();
    EXPECT_TRUE (three.atEnd()) << "no named widget: no parameters";
}

// The block is cut at every length and then replaced by one with odd values. In both cases a value
// that cannot be used leaves the script's own in place.
TEST (ScriptWidgets, AStateCutShortOrOutOfRangeKeepsWhatItCannotReadAndSaysSo)
{
    ScriptMachine source (stateScript);
    source.machine->setParameter (0, 99.0);
    source.machine->setParameter (1, 3.0);
    source.machine->setParameter (4, 1.25);
    // The file does not exist, yet its path is stored and restored like any other, and without a
    // console line.
    source.machine->setParameterText (3, "/nowhere/song.txt");
    const auto state = stateOf (*source.machine);
    const auto* bytes = static_cast<const char*> (state.getData());
    const std::vector<juce::String> defaults { "7", "a", "Hello", "", "0.5" };
    const auto restored = textsOf (*source.machine);

    // Where the header and each whole entry end.
    const auto path = source.machine->getScriptFile().getFullPathName();
    // Each string takes its bytes and a zero byte: "filename" 9, the path its UTF-8 length and 1,
    // "parameters" 11.
    const size_t header = 9 + (size_t) path.getNumBytesAsUTF8() + 1 + 11;
    std::vector<size_t> entryEnds;
    size_t end = header;
    // Each entry is the name with its zero byte and then the value: "cc" takes 3 + 8 = 11 bytes
    // and "mode" 5 + 8 = 13, so their ends are 11 and 24 bytes past the header. The fourth is the
    // path, 17 characters and a zero byte.
    for (const size_t entry : { 3 + 8, 5 + 8, 6 + 8, 6 + 18, 7 + 8 })
        entryEnds.push_back (end += entry);
    // Checks the sums above against the real block, since every expectation in the loop rests on
    // them.
    ASSERT_EQ (entryEnds.back(), state.getSize());

    // Every cut of the block: the entries read whole are restored, the rest keep their values,
    // and a cut inside the parameters is reported.
    for (size_t length = 1; length < state.getSize(); ++length)
    {
        SCOPED_TRACE (length);
        // A new machine for each length, so that nothing restored by an earlier cut can pass for a
        // default.
        ScriptMachine target (stateScript);
        target.machine->setState (bytes, (int) length);
        const auto texts = textsOf (*target.machine);
        // Entries that end at or before the cut. With 20 bytes after the header only "cc", ending
        // at 11, is whole; "mode" would end at 24 and keeps its default.
        const auto whole =
            (size_t) std::count_if (entryEnds.begin(), entryEnds.end(), [&] (size_t e) { return e <= length; });

        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ (texts[i], i < whole ? restored[i] : defaults[i]) << i;

        // A cut between two entries looks just like the state of a script with fewer widgets, so
        // it cannot be reported. A cut in the header, or right after it, is silent too. Any other
        // cut gives one line.
        const bool atABoundary =
            length <= header || std::find (entryEnds.begin(), entryEnds.end(), length) != entryEnds.end();
        EXPECT_EQ (target.console().size(), atABoundary ? 0 : 1);
    }

    // Values out of range are limited; values that are not numbers are kept out.
    juce::MemoryBlock odd;
    {
        // The stream sets the block's final size when it is destroyed, so the inner scope has to
        // close before the block is used.
        juce::MemoryOutputStream out (odd, false);
        for (const auto* s : { "filename", "x.lua", "parameters", "cc" })
            out.write (s, std::strlen (s) + 1);
        out.writeDouble (1.0e9);
        out.write ("mode", 5);
        out.writeDouble (-5.0);
        out.write ("amount", 7);
        out.writeDouble (std::nan (""));
        // No widget has this name. Its number still has to be read past so that the "Hello" entry
        // after it is found, and it adds no console line.
        out.write ("unknown", 8);
        out.writeDouble (1.0);
        out.write ("Hello", 6);
        out.writeDouble (std::numeric_limits<double>::infinity());
    }
    ScriptMachine target (stateScript);
    target.machine->setState (odd.getData(), (int) odd.getSize());
    // 1e9 is limited to 127 and -5 to 1, which shows "a". NaN leaves amount at 0.5, and the file
    // widget, which has no entry, keeps its empty path.
    EXPECT_EQ (textsOf (*target.machine), (std::vector<juce::String> { "127", "a", "Hello", "", "0.5" }));
    EXPECT_EQ (target.machine->getParameter (2), 4.0);
    EXPECT_EQ (target.console().size(), 2); // the two values that are not numbers
}

// One thread runs blocks that read cc while this one sets it, reads it back and saves the state,
// so the script is wanted from both sides at once.
TEST (ScriptWidgets, TheMessageThreadUsesParametersWhileBlocksRun)
{
    ScriptMachine rig ("cc = 1\n" + inStart ("Knob ('cc', 0, 0, 127, 1)") + R"(
function OnFrame (notes, frame)
    for _, n in ipairs (notes) do Control (n.channel, 1, cc) end
end)");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread render ([&] {
        TarvexFrame input;
        input.frameDuration = 5.8f;
        input.notes.push_back (TrackedNote::create (1, 40, 90.0f));
        juce::AudioBuffer<float> audio;
        while (running.load())
        {
            rig.machine->process (audio, &input);
            // The script sends cc as the control value, so a byte above 127 would mean that the
            // block saw something outside the knob's range. The output frame is read on the thread
            // that fills it.
            for (const auto event : rig.machine->outputFrame.midi)
                EXPECT_LE (event.data[2], 127);
            ++blocks;
        }
    });

    // At least 2000 rounds, and more until 50 blocks have run, so the two threads overlap even
    // when the render thread starts late.
    for (int i = 0; i < 2000 || blocks.load() < 50; ++i)
    {
        rig.machine->setParameter (0, (double) (i % 128));
        const double value = rig.machine->getParameter (0);
        EXPECT_TRUE (value >= 0.0 && value <= 127.0);
        juce::MemoryBlock state;
        rig.machine->getState (state);
    }

    // Has to come before the join, as the render loop ends only when it sees this flag.
    running = false;
    render.join();
    EXPECT_GT (blocks.load(), 0);
}
