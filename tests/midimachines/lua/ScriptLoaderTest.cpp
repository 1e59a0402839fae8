// Loading a script file into a machine: what loads (any case of ".lua", a byte-order mark, CRLF
// line ends, a trailing zero byte, UTF-16, an empty file), what fails and with which message (a
// syntax error starting with its line number, errors of the main chunk of every kind, a script
// that loops, recurses or eats memory at its top level, a precompiled chunk, a missing file), and
// what the interpreter leaves out: C modules, binary chunks, os.exit, debug.sethook and finalizers,
// and the io and os functions that could wait for ever in C (a shell, a pipe, standard input).

#include "support/HostileFiles.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

using fixtures::ScriptMachine;

namespace
{
/** A precompiled chunk as string.dump writes it. */
std::string precompiledChunk()
{
    lua_State* L = luaL_newstate();
    luaL_loadstring (L, "function OnNote (c, p, v) Note (c, p + 12, v) end");
    std::string bytes;
    lua_dump (
        L,
        [] (lua_State*, const void* data, size_t size, void* out) {
            static_cast<std::string*> (out)->append (static_cast<const char*> (data), size);
            return 0;
        },
        &bytes);
    lua_close (L);
    return bytes;
}

/** Whether the machine sends a note an octave up. */
bool playsAnOctaveUp (LuaMidiProcessor& machine)
{
    machine.noteOn (1, 40, 100);
    return machine.outputFrame.notes.size() == 1 && machine.outputFrame.notes[0].pitch == 52;
}

const std::string octaveUpScript = "function OnNote (c, p, v) Note (c, p + 12, v) end";
} // namespace

TEST (ScriptLoader, ScriptFilesLoadWhateverTheirEncodingAndLineEnds)
{
    std::string utf16Bytes = "\xff\xfe"; // little-endian, with its byte-order mark
    for (const char c : octaveUpScript)
    {
        utf16Bytes += c;
        utf16Bytes += '\0';
    }

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        { "Octave.lua", octaveUpScript },
        { "Octave.LUA", octaveUpScript },
        { "Octave.Lua", octaveUpScript },
        { "Octave.lua", "\xef\xbb\xbf" + octaveUpScript },
        { "Octave.lua", "-- first\r\n" + octaveUpScript + "\r\n" },
        { "Octave.lua", octaveUpScript + std::string (1, '\0') + "garbage that is not Lua" },
        { "Octave.lua", utf16Bytes },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + juce::String::toHexString (c.bytes.data(), 4));
        ScriptMachine script (c.bytes, c.name);
        ASSERT_NE (script.machine, nullptr) << script.error;
        EXPECT_TRUE (script.error.isEmpty());
        EXPECT_EQ (script.machine->getName(), "Octave");
        EXPECT_TRUE (playsAnOctaveUp (*script.machine));
    }
}

TEST (ScriptLoader, BadScriptsFailWithAMessageThatSaysWhy)
{
    const struct
    {
        const char* what;
        std::string bytes;
        const char* errorStart; // the error begins with it
        const char* contains;   // and holds it
    } cases[] = {
        { "syntax error", "x = = 1", "1:", "unexpected symbol near '='" },
        { "syntax error after CRLF lines", "x = 1\r\ny = 2\r\nz = = 3\r\n", "3:", "unexpected symbol" },
        { "syntax error in the script's first line with brackets", "x = a[1]:b(\ny = = 2", "2:", "expected" },
        { "runtime error", "local t = nil\nlocal x = t.field", "2:", "attempt to index local 't'" },
        { "error with a table", "error ({})", "(error object is a table value)", "" },
        { "error with nil", "error (nil)", "(error object is a nil value)", "" },
        { "error without a message", "error ('', 0)", "the script failed without a message", "" },
        { "endless loop", "while true do end", "1:", "stopped: the script ran longer than 1000000 Lua instructions" },
        { "deep recursion", "local function f () return 1 + f () end f ()", "", "not enough memory" },
        { "a string too long", "local s = string.rep ('x', 2^30)", "", "not enough memory" },
        { "precompiled chunk", precompiledChunk(), "precompiled Lua chunks are not loaded", "" },
        { "an API function's error at the top", "tostring = nil Print (1)", "", "attempt to call a nil value" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptMachine script (c.bytes);
        EXPECT_EQ (script.machine, nullptr);
        EXPECT_TRUE (script.error.startsWith (c.errorStart)) << script.error;
        EXPECT_TRUE (script.error.contains (c.contains)) << script.error;
    }
}

TEST (ScriptLoader, FilesThatAreNoScriptsAreRefused)
{
    fixtures::ScriptFolder folder;
    juce::String error;

    EXPECT_EQ (createLuaMidiProcessor (folder.write ("Octave.txt", octaveUpScript), folder.get(), error), nullptr);
    EXPECT_TRUE (error.isEmpty()); // not a script: no message

    EXPECT_EQ (createLuaMidiProcessor (folder.get().getChildFile ("Missing.lua"), folder.get(), error), nullptr);
    EXPECT_TRUE (error.startsWith ("cannot read the script ")) << error;

    error.clear();
    folder.get().getChildFile ("Folder.lua").createDirectory();
    EXPECT_EQ (createLuaMidiProcessor (folder.get().getChildFile ("Folder.lua"), folder.get(), error), nullptr);
    EXPECT_TRUE (error.startsWith ("cannot read the script ")) << error;
}

TEST (ScriptLoader, AnEmptyScriptPassesEverythingThrough)
{
    ScriptMachine script ("");
    ASSERT_NE (script.machine, nullptr) << script.error;
    script.machine->noteOn (1, 40, 100);
    script.machine->midiMessage (juce::MidiMessage::controllerEvent (1, 7, 9));
    EXPECT_EQ (script.machine->outputFrame.notes.size(), 1u);
    EXPECT_EQ (script.machine->outputFrame.midi.getNumEvents(), 1);
}

TEST (ScriptLoader, OnStartRunsOnceAfterTheMainChunkAndItsErrorsGoToTheConsole)
{
    ScriptMachine describing ("function OnStart (info) info.description = 'Up' info.link = 'https://example' "
                              "  function OnNote () error ('late callbacks are not looked up') end "
                              "  for i = 1, 350 do Print (i) end end");
    ASSERT_NE (describing.machine, nullptr) << describing.error;
    EXPECT_EQ (describing.machine->getTypeName(), "Up");
    EXPECT_EQ (describing.machine->link, "https://example");
    const auto lines = describing.console();
    ASSERT_EQ (lines.size(), 299);
    EXPECT_EQ (lines[0], "52");

    describing.machine->noteOn (1, 40, 100); // the OnNote defined in OnStart is never called
    EXPECT_EQ (describing.machine->outputFrame.notes.size(), 1u);
    EXPECT_TRUE (describing.console().isEmpty());

    ScriptMachine failing ("function OnStart () error ('cannot start') end " + octaveUpScript);
    ASSERT_NE (failing.machine, nullptr) << failing.error;
    const auto failure = failing.console();
    ASSERT_EQ (failure.size(), 1);
    EXPECT_TRUE (failure[0].endsWith (":1: cannot start")) << failure[0];
    EXPECT_TRUE (playsAnOctaveUp (*failing.machine));
}

TEST (ScriptLoader, AScriptIncludingItselfStillLoads)
{
    ScriptMachine script ("depth = (depth or 0) + 1 Include ('Self.lua') " + octaveUpScript, "Self.lua");
    ASSERT_NE (script.machine, nullptr) << script.error;
    EXPECT_TRUE (playsAnOctaveUp (*script.machine));
}

TEST (ScriptLoader, TheInterpreterLoadsNeitherCModulesNorBinaryChunksNorEndsTheHost)
{
    fixtures::ScriptFolder modules;
    modules.write ("textmodule.lua", "return { answer = 42 }");
    modules.write ("binarymodule.lua", precompiledChunk());

    const auto path = modules.get().getFullPathName().toStdString();
    const std::string script =
        "package.path = '" + path
        + "/?.lua' "
          "local function try (f, ...) local ok, e = pcall (f, ...) return ok and 'ok' or tostring (e) end "
          "local dumped = string.dump (function () return 1 end) "
          "function OnStart () "
          "  Print ('loadlib', package.loadlib) "
          "  Print ('searchers', #package.searchers) "
          "  Print ('text module', require ('textmodule').answer) "
          "  Print ('binary module', try (require, 'binarymodule')) "
          "  Print ('load', load (dumped)) "
          "  Print ('loadstring', loadstring (dumped)) "
          "  Print ('load mode b', load ('return 1', 'x', 'b')) "
          "  Print ('load text', load ('return 7') ()) "
          "  Print ('load env', load ('return y', 'x', 't', { y = 8 }) ()) "
          "  Print ('exit', try (os.exit, 0)) "
          "  Print ('sethook', try (debug.sethook)) "
          "  Print ('gc', try (setmetatable, {}, { __gc = function () end })) "
          "  Print ('debug gc', try (debug.setmetatable, {}, { __gc = function () end })) "
          "  Print ('metatable', getmetatable (setmetatable ({}, { x = 1 })).x) "
          "end";

    ScriptMachine machine (script);
    ASSERT_NE (machine.machine, nullptr) << machine.error;

    const auto lines = machine.console();
    ASSERT_EQ (lines.size(), 14) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "loadlib nil");
    EXPECT_EQ (lines[1], "searchers 2");
    EXPECT_EQ (lines[2], "text module 42");
    EXPECT_TRUE (lines[3].contains ("binary chunk")) << lines[3];
    EXPECT_TRUE (lines[4].contains ("load nil attempt to load a binary chunk")) << lines[4];
    EXPECT_TRUE (lines[5].contains ("loadstring nil attempt to load a binary chunk")) << lines[5];
    EXPECT_TRUE (lines[6].contains ("load mode b nil attempt to load a text chunk")) << lines[6];
    EXPECT_EQ (lines[7], "load text 7");
    EXPECT_EQ (lines[8], "load env 8");
    EXPECT_TRUE (lines[9].contains ("os.exit is not available to MIDI machine scripts")) << lines[9];
    EXPECT_TRUE (lines[10].contains ("debug.sethook is not available to MIDI machine scripts")) << lines[10];
    EXPECT_TRUE (lines[11].contains ("__gc metamethods are not available")) << lines[11];
    EXPECT_TRUE (lines[12].contains ("debug.setmetatable is not available to MIDI machine scripts")) << lines[12];
    EXPECT_EQ (lines[13], "metatable 1");
}

TEST (ScriptLoader, TheSandboxsLoadingXpcallAndSetmetatableAnswerAsLuasOwn)
{
    // What the sandbox keeps of Lua's own functions: results, messages and the script's line in
    // them, a reader function's pieces, yields through xpcall, errors in and under its handler.
    fixtures::ScriptFolder files;
    files.write ("values.lua", "return 'a', 'b'");
    files.write ("broken.lua", "x = = 1");
    files.write ("env.lua", "return y");
    files.write ("args.lua", "local name, file = ... return name .. ' ' .. file:match ('[^/]*$')");
    files.write ("yields.lua", "coroutine.yield ('paused') return 'resumed'");
    files.write ("program.lua", "#!/usr/bin/env lua\nlocal x = nil + 1");
    const auto folder = files.get().getFullPathName().toStdString() + "/";

    const struct
    {
        std::string code; // printed
        std::string line; // the line holds it
    } cases[] = {
        { "local parts, i = { 'return ', '6', ' * 7' }, 0 "
          "Print (load (function () i = i + 1 return parts[i] end) ())",
          "42" },
        { "local sent Print (select (2, load (function () if not sent then sent = true return 'x =' end end)))",
          "(load):1:" },
        { "local d, sent = string.dump (function () end) "
          "Print (loadstring (function () if not sent then sent = true return d end end))",
          "nil attempt to load a binary chunk" },
        { "Print (load (function () return {} end))", "reader function must return a string" },
        { "Print (pcall (function () load () end))",
          "]:1: bad argument #1 to 'load' (function expected, got no value)" },
        { "Print (pcall (function () load ('x', {}) end))",
          "]:1: bad argument #2 to 'load' (string expected, got table)" },
        { "Print (pcall (function () setmetatable (5, {}) end))",
          "]:1: bad argument #1 to 'setmetatable' (table expected, got number)" },
        { "Print (pcall (function () setmetatable ({}) end))",
          "]:1: bad argument #2 to 'setmetatable' (nil or table expected)" },
        { "Print (pcall (function () setmetatable (setmetatable ({}, { __metatable = 1 }), {}) end))",
          "]:1: cannot change a protected metatable" },
        { "Print (getmetatable (setmetatable (setmetatable ({}, { x = 1 }), nil)))", "nil" },
        { "Print (pcall (function () xpcall (print) end))", "]:1: bad argument #2 to 'xpcall' (value expected)" },
        { "Print (xpcall (function (a, b) return a + b, 'x' end, print, 2, 3))", "true 5 x" },
        { "Print (xpcall (error, function (m) return 'handled ' .. m end, 'boom', 0))", "false handled boom" },
        { "Print (xpcall (error, function (m) error ('again', 0) end, 'first', 0))", "false error in error handling" },
        { "local function f () return xpcall (f, function (m) return m end) end local r = { f () } Print (r[#r])",
          "C stack overflow" },
        { "local co = coroutine.wrap (function () return xpcall (function () coroutine.yield ('paused') "
          "return 'resumed' end, print) end) Print (co (), co ())",
          "paused true resumed" },
        { "Print (dofile ('" + folder + "values.lua'))", "a b" },
        { "Print (pcall (dofile, '" + folder + "broken.lua'))", "false " + folder + "broken.lua:1: unexpected symbol" },
        { "local co = coroutine.wrap (function () return dofile ('" + folder + "yields.lua') end) Print (co (), co ())",
          "paused resumed" },
        { "Print (pcall (dofile, '" + folder + "program.lua'))",
          "false " + folder + "program.lua:2: attempt to perform" },
        { "Print (loadfile ('" + folder + "env.lua', 't', { y = 9 }) ())", "9" },
        { "Print (select (2, loadfile ('" + folder + "env.lua', 'b')))", "attempt to load a text chunk" },
        { "package.path = '" + folder + "?.lua' Print (require ('args'))", "args args.lua" },
        { "package.path = '" + folder + "?.lua' Print (pcall (require, 'broken'))", "broken.lua:1: unexpected symbol" },
        { "package.path = '" + folder + "?.lua' Print (pcall (require, 'missing'))", folder + "missing.lua'" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        fixtures::ScriptRig rig (c.code);
        ASSERT_TRUE (rig.loaded) << rig.error;
        const auto lines = rig.console();
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].contains (juce::String (c.line))) << lines[0];
    }
}

TEST (ScriptLoader, TheIoAndOsLibrariesNeverWaitOnAPipeADeviceOrAShell)
{
    // One long wait inside a C function is beyond the instruction budget: the functions that can
    // make one are refused or never open what they find (package.searchpath, require), and reading
    // files works as it always has.
    fixtures::ScriptFolder files;
    files.write ("notes.txt", "C E G");
    ASSERT_TRUE (fixtures::makeHostile (files.get().getChildFile ("pipe"), fixtures::HostileKind::namedPipe));
    ASSERT_TRUE (fixtures::makeHostile (files.get().getChildFile ("zero"), fixtures::HostileKind::linkToDevZero));

    const auto folder = files.get().getFullPathName().toStdString() + "/";
    const std::string script =
        "local function try (f, ...) local ok, a, b = pcall (f, ...) "
        "  if not ok then return 'error ' .. tostring (a) end return tostring (a) .. ' ' .. tostring (b) end "
        "function OnStart () "
        "  Print ('execute', try (os.execute, 'sleep 100')) "
        "  Print ('popen', try (io.popen, 'sleep 100')) "
        "  Print ('open pipe', try (io.open, '"
        + folder
        + "pipe')) "
          "  Print ('open zero', try (io.open, '"
        + folder
        + "zero')) "
          "  Print ('lines pipe', try (io.lines, '"
        + folder
        + "pipe')) "
          "  Print ('input pipe', try (io.input, '"
        + folder
        + "pipe')) "
          "  Print ('searchpath pipe', try (package.searchpath, 'pipe', '"
        + folder
        + "?')) "
          "  package.path = '"
        + folder
        + "?' Print ('require pipe', try (require, 'pipe')) "
          "  Print ('read stdin', io.read ('*l'), #io.stdin:read ('*a')) "
          "  local f = io.open ('"
        + folder
        + "notes.txt') Print ('read file', f:read ('*a')) f:close () "
          "  local w = io.open ('"
        + folder
        + "new.txt', 'w') w:write ('D') w:close () "
          "  for line in io.lines ('"
        + folder
        + "new.txt') do Print ('new file', line) end "
          "  Print ('clock', type (os.clock ())) "
          "end";

    ScriptMachine machine (script);
    ASSERT_NE (machine.machine, nullptr) << machine.error;

    const auto lines = machine.console();
    ASSERT_EQ (lines.size(), 12) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("os.execute is not available to MIDI machine scripts")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("io.popen is not available to MIDI machine scripts")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("open pipe nil ") && lines[2].contains ("named pipe")) << lines[2];
    EXPECT_TRUE (lines[3].startsWith ("open zero nil ") && lines[3].contains ("device")) << lines[3];
    EXPECT_TRUE (lines[4].contains ("error ") && lines[4].contains ("named pipe")) << lines[4];
    EXPECT_TRUE (lines[5].contains ("error ") && lines[5].contains ("named pipe")) << lines[5];
    EXPECT_EQ (lines[6], juce::String ("searchpath pipe " + folder + "pipe nil"));
    EXPECT_TRUE (lines[7].contains ("error ") && lines[7].contains ("named pipe")) << lines[7];
    EXPECT_EQ (lines[8], "read stdin nil 0");
    EXPECT_EQ (lines[9], "read file C E G");
    EXPECT_EQ (lines[10], "new file D");
    EXPECT_EQ (lines[11], "clock number");
}
