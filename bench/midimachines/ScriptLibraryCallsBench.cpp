// What one OnNote call on the render thread costs when it makes a large value with a single call
// of a library function (or operator), against the most a call may cost: that of an OnNote that
// loops until the block's instruction budget stops it ("ScriptLibraryCalls/RunawayYardstick",
// which runs first: keep it when filtering). The binding has the plug-in's own limits.
// Counters: "ms_per_call" (wall time of one block's call) and "vsRunaway", its ratio to the
// yardstick's.
//
// Cases: Rep (string.rep of 60 MB), RepUpper (a 30 MB rep made upper case), Concat (table.concat
// of a list made at load that holds one string of 1 MB 60 times), Gsub (a gsub that makes each of a megabyte's characters
// 100), Doubling (a string doubled 25 times with "..").
//
// Target: every case within one block's budget, vsRunaway at most 2.

#include "midimachines/lua/LuaAPI.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{
double& runawayNanosecondsPerCall()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

void oneCallABlock (benchmark::State& state, const std::string& setUp, const char* onNote, bool isYardstick)
{
    TarvexFrame frame;
    LuaAPI api (juce::File(), &frame);
    juce::String error;

    if (! api.runScript (setUp + "\nfunction OnNote (c, p, v) " + onNote + " end", error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    double elapsed = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        api.beginBlock();
        api.callNote (1, 60, 100, 0.0);
        elapsed += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        for (juce::String line; api.popConsoleLine (line);)
        {
        }
        state.ResumeTiming();
    }

    const double perCall = elapsed / (double) state.iterations();

    if (isYardstick)
        runawayNanosecondsPerCall() = perCall;
    if (runawayNanosecondsPerCall() > 0.0)
        state.counters["vsRunaway"] = perCall / runawayNanosecondsPerCall();

    state.counters["ms_per_call"] = perCall / 1.0e6;
}

void runaway (benchmark::State& state)
{
    oneCallABlock (state, "", "while true do end", true);
}

void libraryCall (benchmark::State& state, const char* setUp, const char* onNote)
{
    oneCallABlock (state, setUp, onNote, false);
}
} // namespace

BENCHMARK (runaway)->Name ("ScriptLibraryCalls/RunawayYardstick")->Iterations (200);
BENCHMARK_CAPTURE (libraryCall, Rep, "", "local s = string.rep ('x', 60e6)")
    ->Name ("ScriptLibraryCalls/Rep")
    ->Iterations (5);
BENCHMARK_CAPTURE (libraryCall, RepUpper, "", "local s = ('x'):rep (3e7):upper ()")
    ->Name ("ScriptLibraryCalls/RepUpper")
    ->Iterations (5);
BENCHMARK_CAPTURE (libraryCall, Concat, "parts = {} local part = ('x'):rep (1e6) for i = 1, 60 do parts[i] = part end",
                   "local s = table.concat (parts)")
    ->Name ("ScriptLibraryCalls/Concat")
    ->Iterations (5);
BENCHMARK_CAPTURE (libraryCall, Gsub, "subject = ('a'):rep (1e6)", "local s = subject:gsub ('a', ('x'):rep (100))")
    ->Name ("ScriptLibraryCalls/Gsub")
    ->Iterations (5);
BENCHMARK_CAPTURE (libraryCall, Doubling, "", "local s = 'x' for i = 1, 25 do s = s .. s end")
    ->Name ("ScriptLibraryCalls/Doubling")
    ->Iterations (5);
