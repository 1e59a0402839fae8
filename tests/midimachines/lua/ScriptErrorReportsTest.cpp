// How the errors a script's callbacks raise are said: each place that raises during play becomes
// one console line and one line for the log, repeats only counted, each placed at the script's
// line where it arose (also inside a sort's comparison, a coroutine, or through coroutine.wrap).

#include "midimachines/lua/FirstErrorRing.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

using fixtures::ScriptRig;

TEST (ScriptErrorReports, AnErrorDuringPlayIsSaidOnceForEachPlaceAndWaitsForTheLog)
{
    ScriptRig rig ("function OnNote (c, p, v)\n"
                   "  if v > 0 then error ('boom') end\n"
                   "  local t = nil; return t.x\n"
                   "end\n"
                   "function OnControl () error ({}) end\n");
    ASSERT_TRUE (rig.loaded) << rig.error;

    for (int i = 0; i < 50; ++i)
    {
        rig.api.beginBlock();
        EXPECT_TRUE (rig.api.callNote (1, 40 + i % 20, 100, 0.0));
        EXPECT_TRUE (rig.api.callNote (1, 40 + i % 20, 0, 0.0));
        EXPECT_TRUE (rig.api.callControl (1, 1, i, 0.0));
    }

    const auto lines = rig.console();
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].endsWith (":2: boom")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith (":3: attempt to index local 't' (a nil value)")) << lines[1];
    EXPECT_EQ (lines[2], "(error object is a table value)");
    EXPECT_EQ (rig.api.getRepeatedErrors(), 147);

    std::vector<std::string> reports;
    for (std::string report; rig.api.popErrorReport (report);)
        reports.push_back (report);
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_EQ (FirstErrorRing::splitErrorPlace (reports[0]),
               std::make_optional (std::make_pair (2, std::string ("boom"))));
    EXPECT_EQ (FirstErrorRing::splitErrorPlace (reports[2]), std::nullopt);
}

TEST (ScriptErrorReports, AnErrorDuringPlayIsPlacedAtTheScriptsLineWhereItArose)
{
    struct Case
    {
        const char* onNote; // the body of OnNote (c, p, v), from the script's line 2 on
        int line;
        const char* says;
    };

    const Case cases[] = {
        // Stopped inside a sort's comparison, which Lua's sort (a C function) calls.
        { "  local t = {} for i = 1, 3000 do t[i] = (i * 7919) % 3000 end\n"
          "  table.sort (t)\n",
          3, "stopped: ran past the 100000 Lua instructions of an audio block" },
        { "  local t = {} for i = 1, 3000 do t[i] = i end\n"
          "  table.sort (t, function (a, b)\n"
          "    return a > b end)\n",
          3, "stopped: ran past the 100000 Lua instructions of an audio block" },
        // Memory refused in a coroutine: its own line, resumed or wrapped.
        { "  local co = coroutine.create (function ()\n"
          "    local t = {} for i = 1, 1e6 do t[i] = i .. '' end end)\n"
          "  local ok, e = coroutine.resume (co)\n"
          "  error (e, 0)\n",
          3, "not enough memory" },
        { "  coroutine.wrap (function ()\n"
          "    local s = string.rep ('x', 4e5) local u = s .. s .. s end) ()\n",
          3, "not enough memory" },
        // An error passing through coroutine.wrap: where it was raised.
        { "  coroutine.wrap (function ()\n"
          "    error ('boom') end) ()\n",
          3, "boom" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.onNote);
        ScriptRig rig (std::string ("function OnNote (c, p, v)\n") + c.onNote + "end\n");
        ASSERT_TRUE (rig.loaded) << rig.error;
        rig.api.beginBlock();
        rig.api.callNote (1, 40, 100, 0.0);

        std::string report;
        ASSERT_TRUE (rig.api.popErrorReport (report));
        const auto placed = FirstErrorRing::splitErrorPlace (report);
        ASSERT_TRUE (placed.has_value()) << report;
        EXPECT_EQ (placed->first, c.line) << report;
        EXPECT_EQ (placed->second.rfind (c.says, 0), 0u) << report;
    }
}
