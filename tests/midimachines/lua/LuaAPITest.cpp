// The binding between a script and its machine: which callbacks run and what they receive (the
// note, frame and info tables), that no script error leaves it (ScriptErrorReportsTest: how each
// is said), that the interpreter's stack stays balanced however often callbacks fail, the console's size,
// and the instruction budget that stops a callback running too long.

#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>

using fixtures::ScriptRig;

namespace
{
/** Runs one frame of these notes through OnFrame. */
bool frameOf (ScriptRig& rig, std::vector<TrackedNote> notes, float frameDurationMs = 5.8f)
{
    rig.frame.notes = std::move (notes);
    TarvexAPI::FrameValues values;
    values.frameDuration = frameDurationMs;
    rig.api.beginBlock();
    return rig.api.callFrame (values, 0.0);
}

TrackedNote withLevel (int pitch, float level)
{
    return fixtures::note (1, pitch, 3, level);
}
} // namespace

TEST (LuaAPI, ACallbackRunsWhenTheScriptDefinesItAndAnErrorBecomesAConsoleLine)
{
    ScriptRig quiet ("x = 1");
    ASSERT_TRUE (quiet.loaded) << quiet.error;
    quiet.api.beginBlock();
    EXPECT_FALSE (quiet.api.callNote (1, 60, 100, 0.0));
    EXPECT_FALSE (quiet.api.callFrame ({}, 0.0));
    EXPECT_FALSE (quiet.api.callControl (1, 7, 1, 0.0));

    ScriptRig failing ("function OnNote (c, p, v) error ('no note ' .. p) end");
    ASSERT_TRUE (failing.loaded);
    failing.api.beginBlock();
    EXPECT_TRUE (failing.api.callNote (1, 60, 100, 0.0));
    EXPECT_TRUE (failing.api.callNote (1, 61, 100, 0.0));

    // The second error comes from the same place: counted, not said again.
    const auto lines = failing.console();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("[string \"function OnNote")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith (":1: no note 60")) << lines[0];
    EXPECT_EQ (failing.api.getRepeatedErrors(), 1);
}

TEST (LuaAPI, ErrorValuesOfEveryKindSayWhatFailed)
{
    const struct
    {
        const char* raise;
        const char* line;
    } cases[] = {
        { "error ('plain', 0)", "plain" },
        { "error (42, 0)", "42" },
        { "error (1.5, 0)", "1.5" },
        { "error ({})", "(error object is a table value)" },
        { "error (nil)", "(error object is a nil value)" },
        { "error (true)", "(error object is a boolean value)" },
        { "error (setmetatable ({}, { __tostring = function () error ('deeper') end }))",
          "(error object is a table value)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.raise);
        ScriptRig rig (std::string ("function OnControl () ") + c.raise + " end");
        ASSERT_TRUE (rig.loaded) << rig.error;
        rig.api.beginBlock();
        EXPECT_TRUE (rig.api.callControl (1, 1, 1, 0.0));
        EXPECT_EQ (rig.console(), juce::StringArray (c.line));
    }
}

TEST (LuaAPI, FailingCallbacksLeaveTheInterpretersStackAsItWas)
{
    ScriptRig rig ("function OnNote () error ('x') end function OnFrame () error ({}) end "
                   "function OnBend () local t = nil; return t.x end function OnControl () return 1, 2, 3 end");
    ASSERT_TRUE (rig.loaded);
    auto* L = rig.api.getState();
    const int before = lua_gettop (L);

    for (int i = 0; i < 30; ++i)
    {
        rig.api.beginBlock();
        rig.api.callNote (1, 60, 100, 0.0);
        rig.api.callFrame ({}, 0.0);
        rig.api.callBend (1, 60, 0.0, 0.5);
        rig.api.callControl (1, 1, 1, 0.0);
    }

    EXPECT_EQ (lua_gettop (L), before);
    EXPECT_EQ (rig.console().size(), 3) << "one line for each place that raised";
    EXPECT_EQ (rig.api.getRepeatedErrors(), 87);
}

TEST (LuaAPI, OnFrameSeesAtMostElevenNotesEachWithItsOwnTables)
{
    ScriptRig rig ("function OnFrame (notes, frame, voice) "
                   "  Print (#notes, notes[1] ~= notes[2], notes[1].harmonics ~= notes[2].harmonics, "
                   "         notes[1].harmonics[1], notes[1].velocity, notes[2].velocity, notes[3].velocity) "
                   "  Print (notes[2].harmonics[1] >= -39.134 and notes[2].harmonics[1] <= -38.720) "
                   "  Print (notes[1].pitch, notes[1].channel, notes[1].frames, notes[1].duration, notes[1].time) "
                   "  Print (frame.frameDuration, frame.amount, frame.onset1, frame.attack2, frame.amplitude, "
                   "         frame.bands, type (voice)) "
                   "end");
    ASSERT_TRUE (rig.loaded) << rig.error;

    std::vector<TrackedNote> notes;
    for (int i = 0; i < 13; ++i)
        notes.push_back (withLevel (40 + i, 50.0f));
    notes[0].levelHistory.push (0.4f);
    notes[1].levelHistory.push (126.6f);
    notes[2].levelHistory.push (300.0f);
    notes[0].harmonics[0].amplitude = 0.0f;
    notes[1].harmonics[0].amplitude = 1.0f;

    EXPECT_TRUE (frameOf (rig, notes, 0.5f));
    EXPECT_EQ (rig.console(), juce::StringArray ({ "11 true true -100 1 127 127", "true", "40 1 3 1.5 1.5",
                                                   "0.5 0 0 0 0 nil table" }));
}

TEST (LuaAPI, NoteTablesKeepTheKeysAScriptAddsAndAFreshNotesArrayEachFrame)
{
    ScriptRig rig ("function OnFrame (notes) "
                   "  Print (notes[1].mine, previous == notes) "
                   "  notes[1].mine = 'kept' previous = notes "
                   "end");
    ASSERT_TRUE (rig.loaded);

    frameOf (rig, { withLevel (40, 50.0f) });
    frameOf (rig, { withLevel (41, 50.0f) });
    EXPECT_EQ (rig.console(), juce::StringArray ({ "nil false", "kept false" }));
}

TEST (LuaAPI, OnStartDescribesTheMachineOnlyWithStrings)
{
    const struct
    {
        const char* script;
        const char* description;
        const char* link;
    } cases[] = {
        { "function OnStart (info) info.description = 'Octave up' info.link = 'https://x' end", "Octave up",
          "https://x" },
        { "function OnStart (info) info.description = 5 end", "old", "old link" },
        { "function OnStart (info) info.description = 'Caf\\195\\169' end", "Caf\xc3\xa9", "old link" },
        { "function OnStart (info) info.description = 'set' error ('late') end", "old", "old link" },
        { "function OnStart (info) setmetatable (info, { __index = function () error ('no') end }) end", "old",
          "old link" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        ScriptRig rig (c.script);
        ASSERT_TRUE (rig.loaded) << rig.error;
        juce::String description ("old"), link ("old link");
        EXPECT_TRUE (rig.api.callStart (description, link, 0.0));
        EXPECT_EQ (description, juce::String::fromUTF8 (c.description));
        EXPECT_EQ (link, c.link);
    }
}

TEST (LuaAPI, OnFileLoadedGetsTheLinesFromKeyZero)
{
    ScriptRig rig ("function OnFileLoaded (name, lines) Print (name, lines[0], lines[1], lines[2], lines[3]) end");
    ASSERT_TRUE (rig.loaded);
    EXPECT_TRUE (rig.api.callFileLoaded ("/tmp/scale.txt", { "C", "D", "E" }));
    EXPECT_EQ (rig.console(), juce::StringArray ({ "/tmp/scale.txt C D E nil" }));
}

TEST (LuaAPI, TheConsoleKeepsTheNewest299Lines)
{
    ScriptRig rig ("function OnNote () for i = 1, 350 do Print (i) end end");
    ASSERT_TRUE (rig.loaded);
    rig.api.beginBlock();
    rig.api.callNote (1, 60, 100, 0.0);

    const auto lines = rig.console();
    ASSERT_EQ (lines.size(), 299);
    EXPECT_EQ (lines[0], "52");
    EXPECT_EQ (lines[298], "350");
}

TEST (LuaAPI, ACallbackThatRunsTooLongIsStoppedAndTheBlocksOtherCallbacksAreSkipped)
{
    const char* const loops[] = {
        "while true do end",
        "while true do pcall (function () while true do end end) end",
        "local f; f = function () while true do pcall (f) end end f ()",
        "coroutine.wrap (function () while true do end end) ()",
        "while true do xpcall (function () while true do end end, function () while true do end end) end",
        "table.sort ({ 3, 2, 1, 5, 4 }, function (a, b) while true do end end)",
    };

    for (const auto* loop : loops)
    {
        SCOPED_TRACE (loop);
        ScriptRig rig (std::string ("function OnNote (c, p, v) Note (c, p, v) ") + loop
                       + " end function OnControl () Print ('control') end");
        ASSERT_TRUE (rig.loaded) << rig.error;

        for (int block = 0; block < 3; ++block)
        {
            rig.api.beginBlock();
            EXPECT_TRUE (rig.api.callNote (1, 60 + block, 100, 0.0));
            EXPECT_TRUE (rig.api.callNote (1, 70 + block, 100, 0.0)); // skipped: the block's budget is spent
            EXPECT_TRUE (rig.api.callControl (1, 1, 1, 0.0));
        }

        // Each block's stop is said (once for each place it happened) or counted; the notes sent
        // before the stop stay.
        const auto lines = rig.console();
        ASSERT_GE (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_EQ (lines.size() + rig.api.getRepeatedErrors(), 3) << lines.joinIntoString ("\n");
        for (const auto& line : lines)
            EXPECT_TRUE (line.contains ("stopped: ran past the 100000 Lua instructions of an audio block")) << line;
        EXPECT_EQ (fixtures::pitchesOf (rig.frame.notes), (std::vector<int> { 60, 61, 62 }));
    }
}

TEST (LuaAPI, ScriptsRunOutOfMemoryOrStackWithAnErrorNotACrash)
{
    const struct
    {
        const char* code;
        const char* contains;
    } cases[] = {
        { "local s = string.rep ('x', 2^30)", "not enough memory" },
        { "local t = {} for i = 1, 1e7 do t[i] = i end", "not enough memory" },
        // The stack outgrows the memory limit before Lua's own stack limit.
        { "local function f () return 1 + f () end f ()", "not enough memory" },
        { "local t = setmetatable ({}, { __index = function (t, k) return t[k + 1] end }) local x = t[1]",
          "C stack overflow" },
        { "local s = string.rep ('x', 2^20) local t = {} for i = 1, 100 do t[i] = s .. i end", "not enough memory" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        // A budget that holds what the cases ask for (a byte made costs an instruction), and no
        // bound of the processor's time past it: the memory limit refuses them.
        auto limits = fixtures::countedLimits();
        limits.blockInstructions = 1L << 32;
        ScriptRig rig (std::string ("function OnNote () ") + c.code + " end function OnControl () Print ('fine') end",
                       limits);
        ASSERT_TRUE (rig.loaded);

        rig.api.beginBlock();
        rig.api.callNote (1, 60, 100, 0.0);
        rig.api.callControl (1, 1, 1, 0.0);
        const auto lines = rig.console();
        ASSERT_EQ (lines.size(), 2);
        EXPECT_TRUE (lines[0].contains (c.contains)) << lines[0];
        EXPECT_TRUE (lines[0].contains ("\"]:1: ")) << "the script's line: " << lines[0];
        EXPECT_EQ (lines[1], "fine");
        EXPECT_LE (rig.api.getInterpreter().getPool().footprintBytes(), limits.memoryBytes);
    }
}

TEST (LuaAPI, LuasErrorsThatComeWithoutAPlaceAreSaidAtTheScriptsLine)
{
    // Lua gives no place to a memory request it could not have, nor to "C stack overflow" raised
    // while a C function runs (pcall, table.sort, tostring): the line is that of the innermost
    // function of the script when the error arose, in OnNote, in OnStart and while the script
    // loads. An error that has its place keeps it alone.
    const struct
    {
        const char* code;  // line 2 onwards of a script whose OnNote calls run ()
        const char* ended; // how the error's text ends
    } cases[] = {
        { "function run ()\n  local s = string.rep ('x', 2^30)\nend", "]:3: not enough memory" },
        { "function run ()\n  local t = {}\n  for i = 1, 1e7 do t[i] = i end\nend", "]:4: not enough memory" },
        { "local t = setmetatable ({}, {\n  __tostring = function (t) return tostring (t) end })\n"
          "function run () tostring (t) end",
          "]:3: C stack overflow" },
        { "local function sort ()\n  table.sort ({ 2, 1 }, function (a, b)\n    sort () return a < b end)\nend\n"
          "function run () sort () end",
          "]:3: C stack overflow" }, // where table.sort is called, deepest
        { "local function f ()\n  local ok, e = pcall (f)\n  if not ok then error (e, 0) end\nend\nrun = f",
          "]:4: C stack overflow" },
        { "function run ()\n  error ('placed')\nend", "]:3: placed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        auto limits = fixtures::countedLimits();
        limits.blockInstructions = 1L << 32; // the memory limit comes first, whatever time it takes
        const std::string script =
            std::string ("function OnNote () run () end function OnStart () run () end\n") + c.code;

        ScriptRig played (script, limits);
        ASSERT_TRUE (played.loaded) << played.error;
        played.api.beginBlock();
        played.api.callNote (1, 60, 100, 0.0);
        juce::String description, link;
        played.api.callStart (description, link, 0.0);
        const auto lines = played.console();
        ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");

        // Lua's "not enough memory" reaches the console with what a script may hold.
        juce::String ended (c.ended);
        if (ended.endsWith ("not enough memory"))
            ended = ended.dropLastCharacters (17) + played.api.getInterpreter().getMemoryErrorText();

        EXPECT_TRUE (lines[0].endsWith (ended)) << "in OnNote: " << lines[0];
        EXPECT_EQ (lines[0].indexOf ("]:"), lines[0].lastIndexOf ("]:")) << "one place: " << lines[0];
        EXPECT_TRUE (lines[1].endsWith (ended)) << "in OnStart: " << lines[1];

        // While it loads, the loader's message begins with the line.
        ScriptRig loading (script + "\nrun ()", limits);
        EXPECT_FALSE (loading.loaded);
        EXPECT_EQ (loading.error, ended.fromFirstOccurrenceOf ("]:", false, false)) << loading.error;
    }
}

TEST (LuaAPI, NoFinalizerOfTheBindingsOwnIsLeftToRunInsideAScriptsCall)
{
    // A collection at any depth of C calls, up to Lua's limit, finds no finalizer waiting but
    // those of the script's own objects: one left over from setting up the interpreter would run
    // there and could fail for want of stack, its error taking the place of the script's.
    for (int depth = 100; depth <= 210; ++depth)
    {
        SCOPED_TRACE (depth);
        ScriptRig rig ("local function f (n)\n"
                       "  if n == 0 then collectgarbage () return end\n"
                       "  local ok, e = pcall (f, n - 1)\n"
                       "  if not ok then error (e, 0) end\n"
                       "end\n"
                       "function OnStart () f ("
                       + std::to_string (depth) + ") end\n");
        ASSERT_TRUE (rig.loaded) << rig.error;
        juce::String description, link;
        rig.api.callStart (description, link, 0.0);

        for (const auto& line : rig.console())
            EXPECT_FALSE (line.contains ("__gc")) << line;
    }
}

TEST (LuaAPI, AScriptsMetatablesOnItsGlobalsCannotReachThePanicHandler)
{
    // Every global lookup raises, and so does every assignment after the script's own.
    ScriptRig rig ("function OnNote (c, p, v) Note (c, p, v) local x = undefined end "
                   "setmetatable (_G, { __index = function (t, k) error ('no global ' .. k) end, "
                   "                    __newindex = function (t, k) error ('read-only ' .. k) end })");
    ASSERT_TRUE (rig.loaded) << rig.error;

    juce::String description, link;
    EXPECT_FALSE (rig.api.callStart (description, link, 0.0));
    rig.api.beginBlock();
    EXPECT_TRUE (rig.api.callNote (1, 60, 100, 0.0));
    EXPECT_FALSE (rig.api.callFrame ({}, 0.0));

    const auto lines = rig.console();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("no global undefined")) << lines[0];
    EXPECT_EQ (fixtures::pitchesOf (rig.frame.notes), (std::vector<int> { 60 }));
}

TEST (LuaAPI, AnErrorThatEscapesEveryProtectedCallIsSaidAsTheProgramEnds)
{
    // Unreachable through the binding, whose every entry is protected: the panic handler says the
    // error on standard error before Lua ends the program.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            LuaInterpreter interpreter (fixtures::testLimits());
            lua_pushliteral (interpreter.getState(), "an error nothing catches");
            lua_error (interpreter.getState());
        },
        "an error nothing catches");
}

TEST (LuaAPI, TablesAScriptReplacedThroughTheRegistryAreMadeAgain)
{
    ScriptRig rig ("function OnFrame (notes, frame) Print (#notes, type (frame)) "
                   "  local r = debug.getregistry () for k, v in pairs (r) do "
                   "    if type (k) == 'number' and k > 2 and type (v) == 'table' then r[k] = 5 end end "
                   "end");
    ASSERT_TRUE (rig.loaded);
    frameOf (rig, { withLevel (40, 50.0f), withLevel (41, 50.0f) });
    frameOf (rig, { withLevel (40, 50.0f), withLevel (41, 50.0f) });

    // The registry is out of a script's reach: each frame ends at the refusal, and the binding's
    // tables are whole for the next.
    const auto lines = rig.console();
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "2 table");
    EXPECT_TRUE (lines[1].contains ("debug.getregistry is not available")) << lines[1];
    EXPECT_EQ (lines[2], "2 table");
    EXPECT_EQ (rig.api.getRepeatedErrors(), 1) << "the second frame's refusal is the first one again";
}

TEST (LuaAPI, DebugFunctionsThatReachTheBindingAreRefused)
{
    // Each of these could replace or read the binding's own upvalues, registry or hook; only
    // traceback is left.
    ScriptRig rig ("local function try (f, ...) local ok, e = pcall (f, ...) return ok and 'ran' or e end "
                   "Print (try (debug.setupvalue, Note, 1, nil)) "
                   "Print (try (debug.getupvalue, Note, 1)) "
                   "Print (try (debug.getregistry)) "
                   "Print (try (debug.upvaluejoin, Note, 1, Print, 1)) "
                   "Print (try (debug.setlocal, 1, 1, nil)) "
                   "Print (type (debug.traceback ())) ");
    ASSERT_TRUE (rig.loaded);

    const auto lines = rig.console();
    ASSERT_EQ (lines.size(), 6) << lines.joinIntoString ("\n");

    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (lines[i].contains ("is not available to MIDI machine scripts")) << lines[i];

    EXPECT_EQ (lines[5], "string");
}

namespace
{
/** Bytes the process's heap holds now (glibc: small blocks and mapped large ones). */
std::size_t heapBytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

TEST (LuaAPI, PrintingLongLinesCannotGrowTheConsolesMemoryWithoutBound)
{
    // 2 MB lines printed from the render thread (OnNote) and the message thread (OnFileLoaded),
    // more of them than the console holds, then read: before lines were cut, each kept its 2 MB.
    auto limits = fixtures::testLimits();
    limits.memoryBytes = 32u << 20;
    ScriptRig rig ("big = string.rep ('x', 2 * 1024 * 1024)\n"
                   "function OnNote () Print (big) end\n"
                   "function OnFileLoaded () Print (big, big) end\n",
                   limits);
    ASSERT_TRUE (rig.loaded) << rig.error;

    rig.api.beginBlock();
    rig.api.callNote (1, 40, 100, 0.0);
    rig.api.callFileLoaded ("lines", {});
    rig.console();
    const auto before = heapBytesInUse();
    std::size_t peak = before;

    for (int i = 0; i < 40; ++i)
    {
        rig.api.beginBlock();
        rig.api.callNote (1, 40, 100, 0.0);
        rig.api.callFileLoaded ("lines", {});
        peak = std::max (peak, heapBytesInUse());
    }

    const auto lines = rig.console();
    peak = std::max (peak, heapBytesInUse());
    ASSERT_EQ (lines.size(), 80);
    EXPECT_EQ (lines[0].length(), (int) LuaAPI::consoleLineBytes);
    EXPECT_TRUE (lines[0].endsWith (" [... 2096153 more bytes]")) << lines[0].getLastCharacters (40);
    EXPECT_TRUE (lines[1].endsWith (" [... 4193306 more bytes]")) << lines[1].getLastCharacters (40);

    constexpr std::size_t bound = 16u << 20;
    EXPECT_LT (peak - before, bound) << "the heap grew by " << (peak - before) / 1024 << " KB";
    RecordProperty ("consoleGrowthKB", (int) ((peak - before) / 1024));
}
