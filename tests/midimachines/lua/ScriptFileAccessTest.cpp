// A script's functions that reach files (loading, io, os and package, a file's methods and line
// iterators) reach none in an audio callback: there each stops with "NAME is not run in an audio
// callback" before it makes a single file call (the calls are trapped by the kernel, as strace
// would list them), and outside the callbacks each does its work. Functions that reach no file
// keep working in a callback, also without a file call: os.date and os.time too when the time
// zone changed since their last use or TZ is unset, and print, which writes to the script's console
// there.

#include "support/AllocationGuard.h"
#include "support/FileCallTrap.h"
#include "support/LuaScripts.h"
#include "support/TimeZoneVariable.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
struct Call
{
    const char* setUp; // run at the script's top level, on the message thread
    const char* code;  // run in OnNote, or in OnStart
    const char* said;  // what the console says of it in an audio callback
};

constexpr const char* refused = " is not run in an audio callback";

// Globals the scripts find: path (a Lua file of the folder, Set.lua), folder, and out (a new
// file's name).
const Call fileCalls[] = {
    { "", "loadfile (path)", "loadfile" },
    { "", "dofile (path)", "dofile" },
    { "package.path = folder .. '/?.lua'", "require ('Set')", "require" },
    { "package.path = folder .. '/?.lua'", "package.searchers[2] ('Set')", "package.searchers[2]" },
    { "", "package.searchpath ('Set', folder .. '/?.lua')", "package.searchpath" },
    { "", "io.open (path)", "io.open" },
    { "", "io.open (out, 'w')", "io.open" },
    { "", "io.lines (path)", "io.lines" },
    { "lines = io.lines (path)", "lines ()", "lines" }, // named as the script keeps it
    { "", "io.input (path)", "io.input" },
    { "", "io.output (out)", "io.output" },
    { "io.input (path)", "io.read ()", "io.read" },
    { "io.output (out)", "io.write ('x')", "io.write" },
    { "io.output (out)", "io.flush ()", "io.flush" },
    { "io.output (out)", "io.close ()", "io.close" },
    { "", "io.tmpfile ()", "io.tmpfile" },
    { "file = io.open (path)", "file:read ('*a')", "file:read" },
    { "file = io.open (path)", "file:lines ()", "file:lines" },
    { "fileLines = io.open (path):lines ()", "fileLines ()", "fileLines" },
    { "local nextLine = io.lines (path)", "nextLine ()", "a line iterator" }, // which no table holds
    { "file = io.open (path)", "file:seek ('set', 1)", "file:seek" },
    { "file = io.open (path)", "file:close ()", "file:close" },
    { "written = io.open (out, 'w')", "written:write ('x')", "file:write" },
    { "written = io.open (out, 'w')", "written:flush ()", "file:flush" },
    { "written = io.open (out, 'w')", "written:setvbuf ('no')", "file:setvbuf" },
    { "", "os.remove (path)", "os.remove" },
    { "", "os.rename (path, out)", "os.rename" },
    { "", "os.remove (os.tmpname ())", "os.tmpname" },
    { "", "os.setlocale ('C')", "os.setlocale" },
};

struct Rig
{
    explicit Rig (const Call& call, const char* callback)
    {
        folder.write ("Set.lua", "fromFile = 1");
        const auto quoted = [] (const juce::File& file) { return file.getFullPathName().quoted ('\'').toStdString(); };

        const std::string script = "path = " + quoted (folder.get().getChildFile ("Set.lua")) + " folder = "
                                   + quoted (folder.get()) + " out = " + quoted (folder.get().getChildFile ("out.txt"))
                                   + "\n" + call.setUp + "\nfunction " + callback + " () " + call.code + " end";
        api.setRenderingOffline (true); // the collector works at the start of each block, on this thread
        loaded = api.runScript (script, error);
    }

    /** One block with one OnNote call, as the render thread plays it. */
    void playNote()
    {
        api.beginBlock();
        api.callNote (1, 60, 100, 0.0);
    }

    fixtures::ScriptFolder folder;
    TarvexFrame frame;
    LuaAPI api { folder.get(), &frame, fixtures::testLimits() };
    juce::String error;
    bool loaded = false;
};
} // namespace

TEST (ScriptFileAccess, InAnAudioCallbackNoFunctionReachesAFile)
{
    ASSERT_TRUE (fixtures::isFileCallTrapAvailable()) << "the system does not let a thread trap its own calls";

    for (const auto& call : fileCalls)
    {
        SCOPED_TRACE (call.code);
        Rig rig (call, "OnNote");
        ASSERT_TRUE (rig.loaded) << rig.error;

        long allocations = -1;
        const auto calls = fixtures::trapFileCalls ([&rig, &allocations] {
            const AllocationGuard guard;
            rig.playNote();
            allocations = guard.allocations() + guard.frees();
        });

        EXPECT_EQ (calls.count, 0) << calls.describe();
        EXPECT_EQ (allocations, 0) << "the refusal allocates from the script's pool only";
        const auto lines = fixtures::consoleOf (rig.api);
        EXPECT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        if (lines.isEmpty())
            continue;
        EXPECT_TRUE (lines[0].contains (juce::String (call.said) + refused)) << lines[0];
        EXPECT_TRUE (lines[0].contains ("\"]:3: ")) << "the script's line: " << lines[0];
    }
}

TEST (ScriptFileAccess, OutsideTheAudioCallbacksTheFunctionsReachTheirFiles)
{
    // Each runs in OnStart without an error.
    for (const auto& call : fileCalls)
    {
        SCOPED_TRACE (call.code);
        Rig rig (call, "OnStart");
        ASSERT_TRUE (rig.loaded) << rig.error;

        juce::String description, link;
        rig.api.callStart (description, link, 0.0);

        EXPECT_EQ (fixtures::consoleOf (rig.api).joinIntoString ("\n"), "");
    }
}

TEST (ScriptFileAccess, FunctionsThatReachNoFileWorkInAnAudioCallback)
{
    ASSERT_TRUE (fixtures::isFileCallTrapAvailable());

    // os.date's first use reads the time zone, which a host has done long before.
    const Call calls[] = {
        { "file = io.open (path)", "Print (io.type (file), io.type (42))", "file nil" },
        { "", "Print (type (os.time ()), type (os.clock ()), os.difftime (5, 2))", "number number 3" },
        { "os.date ('%Y')", "Print (#os.date ('%Y-%m-%d'))", "10" },
        { "", "Print (os.getenv ('PELVANORE_NO_SUCH_VARIABLE'))", "nil" },
        { "", "print ('a', 1, nil, true)", "a\t1\tnil\ttrue" }, // to the console, not the standard output
        { "package.loaded.Mine = { value = 5 }", "Print (require ('Mine').value)", "5" },
        { "", "Print (package.searchers[1] ('Missing'))", "\n\tno field package.preload['Missing']" },
    };

    for (const auto& call : calls)
    {
        SCOPED_TRACE (call.code);
        Rig rig (call, "OnNote");
        ASSERT_TRUE (rig.loaded) << rig.error;

        const auto trapped = fixtures::trapFileCalls ([&rig] { rig.playNote(); });

        EXPECT_EQ (trapped.count, 0) << trapped.describe();
        EXPECT_EQ (fixtures::consoleOf (rig.api), juce::StringArray (call.said));
    }
}

namespace
{
/** Whether this process holds a descriptor of the file. */
bool isOpenHere (const juce::File& file)
{
    for (const auto& link : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        if (link.getLinkedTarget() == file)
            return true;

    return false;
}
} // namespace

TEST (ScriptFileAccess, AFileTheCollectorLetsGoOfOnTheRenderThreadIsClosedOnTheMessageThread)
{
    // The callback asks for a collection; an offline render collects at the start of the next
    // block, on the render thread, where the file waits to be closed.
    ASSERT_TRUE (fixtures::isFileCallTrapAvailable());
    Rig rig ({ "forgotten = io.open (path)", "forgotten = nil collectgarbage ()", "" }, "OnNote");
    ASSERT_TRUE (rig.loaded) << rig.error;
    const auto file = rig.folder.get().getChildFile ("Set.lua");
    ASSERT_TRUE (isOpenHere (file));

    long allocations = -1;
    const auto calls = fixtures::trapFileCalls ([&rig, &allocations] {
        const AllocationGuard guard;
        rig.playNote();
        rig.api.beginBlock();
        allocations = guard.allocations() + guard.frees();
    });

    EXPECT_EQ (calls.count, 0) << calls.describe();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (fixtures::consoleOf (rig.api).joinIntoString ("\n"), "");
    EXPECT_TRUE (isOpenHere (file)) << "the file waits";

    rig.api.closeWaitingFiles();
    EXPECT_FALSE (isOpenHere (file));
}

TEST (ScriptFileAccess, AFileTheCollectorLetsGoOfBetweenBlocksInLivePlayIsClosedThere)
{
    // In live play the collection runs off the audio thread, which closes the file itself.
    Rig rig ({ "forgotten = io.open (path)", "forgotten = nil collectgarbage ()", "" }, "OnNote");
    ASSERT_TRUE (rig.loaded) << rig.error;
    rig.api.setRenderingOffline (false);
    const auto file = rig.folder.get().getChildFile ("Set.lua");

    rig.playNote();
    rig.api.collectBetweenBlocks();
    EXPECT_FALSE (isOpenHere (file));
}

TEST (ScriptFileAccess, TheTimeZoneIsReadBeforeTheAudioCallbacks)
{
    ASSERT_TRUE (fixtures::isFileCallTrapAvailable());

    // os.date and os.time would read the zone's file at their next use once TZ changed, and at
    // every use while TZ is unset (the C library's mktime looks at /etc/localtime each time):
    // neither may happen in an audio callback.
    for (const auto& zone :
         { std::optional<std::string> (fixtures::TimeZoneVariable::otherZone()), std::optional<std::string>() })
    {
        SCOPED_TRACE (zone.value_or ("TZ unset"));
        const fixtures::TimeZoneVariable variable (zone);
        const Call call { "", "Print (#os.date ('%Y-%m-%d'), type (os.time { year = 2020, month = 1, day = 1 }))",
                          "10 number" };
        Rig rig (call, "OnNote");
        ASSERT_TRUE (rig.loaded) << rig.error;

        const auto trapped = fixtures::trapFileCalls ([&rig] {
            rig.playNote();
            rig.playNote();
        });

        EXPECT_EQ (trapped.count, 0) << trapped.describe();
        EXPECT_EQ (fixtures::consoleOf (rig.api), juce::StringArray ({ call.said, call.said }));
    }
}

TEST (ScriptFileAccess, NoFinalizerOfTheScriptRunsWhenAFileIsLetGo)
{
    // Lua runs a finalizer with hooks off, where no budget stops an endless loop: whatever a script
    // tries, the collector closes a file it let go of with the system's own finalizer, at once
    // and when the script's interpreter closes, and runs none of the script's.
    const fixtures::ScriptFolder markers;
    const auto marker = markers.get().getChildFile ("finalized");
    const auto finalizer = "function f () Print ('a finalizer of the script ran') io.open ("
                           + marker.getFullPathName().quoted ('\'').toStdString() + ", 'w'):close () end\n";
    const char* const attempts[] = {
        "getmetatable (io.stdout).__gc = f",
        "rawset (getmetatable (io.stdout), '__gc', f)",
        "getmetatable (io.stdout).__index.__gc = f",
        "pcall (function () io.stdout.__index.__gc = f end)",
        "do local other = io.open (path) getmetatable (other).__gc = f end",
        "getmetatable ('').__gc = f",
        "pcall (setmetatable, getmetatable (io.stdout), { __gc = f })",
        "pcall (setmetatable, {}, { __gc = f })",
        "pcall (debug.setmetatable, io.stdout, { __gc = f })",
        "do local _, shared = pairs (getmetatable (io.stdout)) shared.__gc = f end",
        "do local _, shared = pairs (getmetatable ('')) shared.__gc = f end",
        "for _, v in pairs (getmetatable (io.stdout)) do if type (v) == 'table' then rawset (v, '__gc', f) end end",
        "for k in next, getmetatable (io.stdout) do rawset (getmetatable (io.stdout), k, f) end",
        "pcall (function () getmetatable (getmetatable (io.stdout)).__gc = f end)",
    };

    for (const auto* attempt : attempts)
    {
        SCOPED_TRACE (attempt);
        juce::File file;
        {
            const auto setUp = finalizer + attempt + "\ndo local forgotten = io.open (path) end collectgarbage ()";
            Rig rig ({ setUp.c_str(), "Note (1, 60, 100)", "" }, "OnNote");
            ASSERT_TRUE (rig.loaded) << rig.error;
            file = rig.folder.get().getChildFile ("Set.lua");
            EXPECT_FALSE (isOpenHere (file)) << "the system's finalizer closed it";

            rig.playNote();
            EXPECT_EQ (fixtures::pitchesOf (rig.frame.notes), (std::vector<int> { 60 }));
            EXPECT_EQ (fixtures::consoleOf (rig.api).joinIntoString ("\n"), "");
        }

        EXPECT_FALSE (marker.exists()) << "a finalizer of the script ran as the interpreter closed";
        EXPECT_FALSE (isOpenHere (file));
        marker.deleteFile();
    }
}

TEST (ScriptFileAccess, TheMetatablesOfFilesAndStringsReadAsTheLibrariesHaveThem)
{
    // getmetatable answers a copy of the metatable the libraries share: it holds the metatable's
    // fields but its finalizer, refuses setmetatable as a protected metatable does, and keeps a
    // script's changes for the script alone.
    Rig rig ({ "local strings, files = getmetatable (''), getmetatable (io.stdout)\n"
               "Print (strings.__index == string, type (files.__index.write), getmetatable (files))\n"
               "local fields = {} for k in pairs (files) do fields[#fields + 1] = k end table.sort (fields)\n"
               "Print (table.concat (fields, ' '))\n"
               "Print (select (2, pcall (setmetatable, strings, {})))\n"
               "strings.__index = function () return 'mine' end files.__index = {}\n"
               "Print (strings.__index (), ('x'):upper (), io.type (io.stdout), type (io.stdout.write))",
               "", "" },
             "OnNote");
    ASSERT_TRUE (rig.loaded) << rig.error;

    const auto lines = fixtures::consoleOf (rig.api);
    EXPECT_EQ (lines, juce::StringArray ({ "true function false", "__index __tostring",
                                           "cannot change a protected metatable", "mine X file function" }))
        << lines.joinIntoString ("\n");
}

namespace
{
/** Everything a script can reach from the values it is given (the globals, a string, a file):
    tables' keys and values, metatables' fields, metatables themselves where getmetatable answers
    them (no __metatable field), and, beyond what a script can reach, the upvalues of every
    function (a function may hand out what it holds) and every userdata's user value. */
std::set<const void*> reachableFromScripts (lua_State* L)
{
    std::set<const void*> seen;
    std::vector<int> pending; // registry references of values to visit

    const auto visit = [&] (int index) {
        const int type = lua_type (L, index);
        if ((type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TUSERDATA || type == LUA_TTHREAD)
            && seen.insert (lua_topointer (L, index)).second)
        {
            lua_pushvalue (L, index);
            pending.push_back (luaL_ref (L, LUA_REGISTRYINDEX));
        }
    };

    // The roots: the globals, and what getmetatable answers for a string and for a file.
    const int top = lua_gettop (L);
    lua_pushglobaltable (L);
    visit (-1);
    lua_pushliteral (L, "");
    const int string = lua_gettop (L);
    lua_getglobal (L, "io");
    lua_getfield (L, -1, "stdout");
    const int file = lua_gettop (L);
    visit (file);

    for (const int value : { string, file })
        if (luaL_getmetafield (L, value, "__metatable") != 0)
        {
            visit (-1);
            lua_pop (L, 1);
        }

    lua_settop (L, top);

    while (! pending.empty())
    {
        const int reference = pending.back();
        pending.pop_back();
        lua_rawgeti (L, LUA_REGISTRYINDEX, reference);
        luaL_unref (L, LUA_REGISTRYINDEX, reference);
        const int value = lua_gettop (L);

        if (lua_type (L, value) == LUA_TTABLE)
            for (lua_pushnil (L); lua_next (L, value) != 0; lua_pop (L, 1))
            {
                visit (-2);
                visit (-1);
            }

        if (lua_type (L, value) == LUA_TFUNCTION)
            for (int n = 1; lua_getupvalue (L, value, n) != nullptr; ++n)
            {
                visit (-1);
                lua_pop (L, 1);
            }

        if (lua_type (L, value) == LUA_TUSERDATA)
        {
            lua_getuservalue (L, value);
            visit (-1);
            lua_pop (L, 1);
        }

        // A metatable's fields (metamethods the language calls for the script, the __index it
        // reads through, the __metatable getmetatable answers); the metatable itself only when
        // getmetatable answers it.
        if (lua_type (L, value) != LUA_TFUNCTION && lua_getmetatable (L, value) != 0)
        {
            const int meta = lua_gettop (L);

            for (lua_pushnil (L); lua_next (L, meta) != 0; lua_pop (L, 1))
                visit (-1);

            lua_pushliteral (L, "__metatable");
            lua_rawget (L, meta);

            if (lua_isnil (L, -1))
                visit (meta);

            lua_settop (L, meta - 1);
        }

        lua_pop (L, 1);
    }

    return seen;
}
} // namespace

TEST (ScriptFileAccess, NoValueAScriptCanReachLeadsToTheMetatableThatFinalizesFiles)
{
    // Files are the only values the collector finalizes (setmetatable refuses __gc): what their
    // metatable's __gc holds runs with hooks off. Neither it nor the metatable of strings is
    // anywhere a script could reach, opened files and line iterators included.
    fixtures::ScriptRig rig ("file = io.tmpfile () lines = file:lines () function OnNote (c, p, v) end");
    ASSERT_TRUE (rig.loaded) << rig.error;
    lua_State* L = rig.api.getState();
    const int top = lua_gettop (L);

    luaL_getmetatable (L, LUA_FILEHANDLE);
    const void* files = lua_topointer (L, -1);
    lua_pushliteral (L, "");
    lua_getmetatable (L, -1);
    const void* strings = lua_topointer (L, -1);
    lua_settop (L, top);
    ASSERT_NE (files, nullptr);
    ASSERT_NE (strings, nullptr);

    const auto reachable = reachableFromScripts (L);
    EXPECT_GT (reachable.size(), 100u);
    EXPECT_EQ (reachable.count (files), 0u) << "a script can reach the metatable that finalizes files";
    EXPECT_EQ (reachable.count (strings), 0u) << "a script can reach the metatable of strings";
    EXPECT_EQ (lua_gettop (L), top);
}
