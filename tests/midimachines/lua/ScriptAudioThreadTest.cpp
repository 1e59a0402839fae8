// A script machine on a host's audio thread, from its very first call there: a block of the
// machine takes nothing from the system's heap and makes no system call at all (the calls are
// counted by the kernel, as strace would list them), whatever the script does that a script does
// in a callback: sending notes, printing with print and Print, matching and formatting text,
// reading the clocks (os.time, os.clock) and a date's local time (os.date, os.time of a date
// table, also one whose isdst the zone lacks near it) while TZ is unset or names a zone the process
// has not read before, nesting through the libraries, being refused what a callback may not do
// (SetSampleBank, SetEnvelope), and failing (an error of its own, Lua's "C stack overflow"). Each
// block runs on a thread of its own,
// new to the machine, as hosts may change their audio threads; the machine plays live, and the
// work between blocks (the script's memory readied, its collector stepped) is done after each, as
// the collector's thread does.

#include "support/AllocationGuard.h"
#include "support/HeardMidi.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"
#include "support/SystemCallCount.h"
#include "support/TimeZoneVariable.h"

#include <gtest/gtest.h>

#include <optional>

using fixtures::note;

namespace
{
const char* const everydayScript =
    "local looping = setmetatable ({}, { __tostring = function (t) return tostring (t) end })\n"
    "words = string.rep ('ab ', 50)\n"
    "function OnNote (c, p, v)\n"
    "  Note (c, p, v) if v == 0 then return end\n"
    "  print ('note', p)\n"
    "  local n = 0\n"
    "  string.gsub (words, '%a+', function (w) n = n + #string.gsub (w, 'a', 'x') end)\n"
    "  local co = coroutine.wrap (function () coroutine.yield (n) end)\n"
    "  Print (co (), string.format ('%5.2f', p / 4), table.concat ({ 'a', 'b' }, '-'),\n"
    "         #os.date ('%Y-%m-%d'), os.time { year = 2020, month = 1, day = 1 } > 0, os.time () > 0,\n"
    "         os.clock () >= 0, os.date ('*t').year > 2000, #os.date ('!%c %Z'),\n"
    "         os.time { year = 1900, month = 1, day = 1, isdst = true } < 0)\n"
    "  if p == 46 then SetSampleBank (1, 'Bank.wav') SetEnvelope (1, 0, 0, 0, 0, 0, 0) callEveryFunction () end\n"
    "  local ok, e = pcall (tostring, looping)\n"
    "  if p == 42 then error ('a note of its own') end\n"
    "  if p == 44 then tostring (looping) end\n"
    "end\n"
    // Every function of the globals and the libraries, with no arguments and with some: each runs,
    // refuses or fails without the heap or the system.
    "function callEveryFunction ()\n"
    "  local tables = { _G, string, table, math, os, io, coroutine, bit32, package, debug }\n"
    "  local skipped = { callEveryFunction = true, OnNote = true, error = true }\n"
    "  for _, library in ipairs (tables) do\n"
    "    for name, f in pairs (library) do\n"
    "      if type (f) == 'function' and not skipped[name] then\n"
    "        pcall (f) pcall (f, 'x', 1, 2) pcall (f, 64, 0, 1, 0.5, 3, 7, 9)\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "  Print ('every function called')\n"
    "end\n";
} // namespace

TEST (ScriptAudioThread, FromItsFirstCallOnAThreadABlockNeitherAllocatesNorMakesASystemCall)
{
    ASSERT_TRUE (fixtures::isSystemCallCountAvailable()) << "the system does not show a thread's calls to a watcher";

    // Unset, the C library's mktime reads /etc/localtime each time; a zone not read before makes
    // its local time read the zone's file.
    for (const auto& zone :
         { std::optional<std::string>(), std::optional<std::string> (fixtures::TimeZoneVariable::otherZone()) })
    {
        SCOPED_TRACE (zone.value_or ("TZ unset"));
        const fixtures::TimeZoneVariable variable (zone);

        fixtures::ScriptBlocks rig (everydayScript, fixtures::testLimits(), "Script.lua", true);
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        rig.input.frameDuration = (float) fixtures::unhurriedBlockMs; // the clock is read, and stops no call
        fixtures::HeardMidi heard;

        for (int block = 0; block < 8; ++block)
        {
            SCOPED_TRACE (::testing::Message() << "block " << block);
            rig.input.notes =
                block % 2 == 0 ? std::vector<TrackedNote> { note (1, 40 + block, 1) } : std::vector<TrackedNote> {};

            long heapTraffic = -1;
            const auto calls = fixtures::countSystemCalls ([&] {
                const AllocationGuard guard;
                rig.machine->process (rig.audio, &rig.input);
                heapTraffic = guard.allocations() + guard.frees();
            });

            if (! fixtures::sanitizerMakesSystemCalls)
                EXPECT_EQ (calls.count, 0) << calls.describe();
            EXPECT_EQ (heapTraffic, 0);
            heard.hear (rig.machine->outputFrame);
            rig.machine->releaseRetired();
            rig.machine->getAPI()->collectBetweenBlocks();
        }

        EXPECT_EQ (heard.starts, (std::vector<int> { 40, 42, 44, 46 }));

        // print's lines reach the console as Print's do; the errors are said with the script's line
        // (Lua's "C stack overflow" in the innermost function of the script: __tostring's).
        const auto lines = rig.console();
        ASSERT_GE (lines.size(), 12) << lines.joinIntoString ("\n");
        EXPECT_EQ (juce::StringArray (lines.begin(), 2),
                   juce::StringArray ({ "note\t40", "100 10.00 a-b 10 true true true true 28 true" }));
        EXPECT_EQ (juce::StringArray (lines.begin() + 2, 2),
                   juce::StringArray ({ "note\t42", "100 10.50 a-b 10 true true true true 28 true" }));
        EXPECT_TRUE (lines[4].endsWith ("\"]:15: a note of its own")) << lines[4];
        EXPECT_EQ (juce::StringArray (lines.begin() + 5, 2),
                   juce::StringArray ({ "note\t44", "100 11.00 a-b 10 true true true true 28 true" }));
        EXPECT_TRUE (lines[7].endsWith ("\"]:1: C stack overflow")) << lines[7];
        EXPECT_EQ (
            juce::StringArray (lines.begin() + 8, 4),
            juce::StringArray (
                { "note\t46", "100 11.50 a-b 10 true true true true 28 true",
                  "SetSampleBank: sample banks and envelopes are not made in an audio callback: make them in OnStart",
                  "SetEnvelope: sample banks and envelopes are not made in an audio callback: make them in OnStart" }));

        // The sweep's refusals are said as well.
        for (const auto* refused : { "Knob: widgets are not made", "Include(\"x\") is not run in an audio callback",
                                     "every function called" })
            EXPECT_TRUE (lines.joinIntoString ("\n").contains (refused)) << refused;
    }
}
