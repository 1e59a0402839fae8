// What one OnNote call on the render thread costs in live play when it does a large piece of work
// with a single call of a library function (or operator), or a step the instruction count does not
// see, on values the script made at load, against the most a call may cost: that of an OnNote
// that loops until the block's instruction budget stops it ("ScriptLibraryCalls/RunawayYardstick",
// which runs first: keep it when filtering). The binding has the plug-in's own limits and plays
// blocks of 5.8 ms, as live play does (the clock bounds the block's calls to a fifth of that), with
// the work between blocks done between them, as the collector's thread does.
// Counters: "ms_per_call" (wall time of one block's call) and "vsRunaway", its ratio to the
// yardstick's. The label is the first console line the call left (its error), if any.
//
// Cases, making large values: Rep (string.rep of 60 MB), RepUpper (a 30 MB rep made upper case),
// Concat (table.concat of a list that holds one string of 1 MB 60 times), Gsub (a gsub that makes
// each of a megabyte's characters 100), Doubling (a string doubled 25 times with "..").
// Growing as scripts do, which succeeds: History (a list of 8192 entries, one more), Dictionary
// (2048 text keys, one more), Report (80 lines built with "..").
// Doing much work for a small result: the collector's (a full collection, or one step as large as
// a script may ask, of a heap of 400 000 tables or strings, and the allocations of a script that
// set the collector's pace to its fastest), table.sort (a million numbers; 200 strings of 100 kB
// that differ only at their ends), table.insert and table.remove at the front of a list of a
// million (and of a table whose __len says 100 million), table.maxn of a million, table.concat of
// two million empty strings, string.rep of the empty string, tonumber of 30 MB of digits or blanks, a thousand
// comparisons of two equal 15 MB strings, lookups of an equal 15 MB key, lookups of a missing key
// among 20 000 colliding number keys and calls of next over a table of 2^20 slots emptied at load
// (these five steps are the tests' own, tests/support/HeavyScriptSteps.h), table.unpack of 999 000
// values, 20 000 coroutines resumed, a collection of a weak-keyed table chained against its order,
// load of 30 MB of blanks or of a comment of 20 MB, and string.format ("%q") of 30 MB. Reaching the system: print, os.date, os.time with a date.
//
// Target: every case within one block's budget, vsRunaway at most 2. Known to miss it: the steps
// over values of 15 MB and over large tables (Equal, LessThan, LongKey, CollidingKeys,
// NextEmptied), which the clock stops at the first hook after the block's share of time (a fifth
// of the block, 1.16 ms here), one such step (about a millisecond) late; Gsub, FormatQuoted and
// Coroutines, whose work the instruction count sees only in part, end near that share.

#include "midimachines/lua/LuaAPI.h"
#include "support/HeavyScriptSteps.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
struct LibraryCase
{
    const char* name;
    const char* setUp; // run at load
    const char* onNote;
};

const LibraryCase libraryCases[] = {
    { "Rep", "", "local s = string.rep ('x', 60e6)" },
    { "RepUpper", "", "local s = ('x'):rep (3e7):upper ()" },
    { "Concat", "parts = {} local part = ('x'):rep (1e6) for i = 1, 60 do parts[i] = part end",
      "local s = table.concat (parts)" },
    { "Gsub", "subject = ('a'):rep (1e6)", "local s = subject:gsub ('a', ('x'):rep (100))" },
    { "Doubling", "", "local s = 'x' for i = 1, 25 do s = s .. s end" },
    { "History", "history = {} for i = 1, 8192 do history[i] = i end", "history[#history + 1] = p" },
    { "Dictionary", "dictionary = {} count = 0 for i = 1, 2048 do dictionary['key ' .. i] = i end",
      "count = count + 1 dictionary['note ' .. count] = p" },
    { "Report", "",
      "local r = '' for i = 1, 80 do r = r .. string.format ('%3d: note %d on channel %d, velocity %d\\n', i, p, c, v) "
      "end" },
    { "CollectTables", "keep = {} for i = 1, 4e5 do keep[i] = {} end", "collectgarbage ()" },
    { "CollectStrings", "keep = {} for i = 1, 4e5 do keep[i] = 'k' .. i end", "collectgarbage ('collect')" },
    { "CollectStep", "keep = {} for i = 1, 4e5 do keep[i] = {} end", "collectgarbage ('step', 1e9)" },
    { "Generational", "keep = {} for i = 1, 4e5 do keep[i] = {} end collectgarbage ('generational')",
      "local t = {} for i = 1, 1000 do t[i] = {} end" },
    { "StepMultiplier", "keep = {} for i = 1, 4e5 do keep[i] = {} end collectgarbage ('setstepmul', 1e9)",
      "local t = {} for i = 1, 1000 do t[i] = {} end" },
    { "NoPause", "keep = {} for i = 1, 4e5 do keep[i] = {} end collectgarbage ('setpause', 0)",
      "local t = {} for i = 1, 1000 do t[i] = {} end" },
    { "SortNumbers", "list = {} for i = 1, 1e6 do list[i] = (i * 7919) % 1000003 end", "table.sort (list)" },
    { "SortLongStrings",
      "local long = ('x'):rep (1e5) strings = {} for i = 1, 200 do strings[i] = long .. (i * 7 % 200) end",
      "table.sort (strings)" },
    { "InsertFront", "list = {} for i = 1, 1e6 do list[i] = i end", "table.insert (list, 1, 0)" },
    { "RemoveFront", "list = {} for i = 1, 1e6 do list[i] = i end", "table.remove (list, 1)" },
    { "InsertLyingLength", "fake = setmetatable ({}, { __len = function () return 1e8 end })",
      "table.insert (fake, 1, 0)" },
    { "RemoveLyingLength", "fake = setmetatable ({}, { __len = function () return 1e8 end })",
      "table.remove (fake, 1)" },
    { "Maxn", "list = {} for i = 1, 1e6 do list[i] = i end", "local n = table.maxn (list)" },
    { "ConcatEmpties", "empties = {} for i = 1, 2e6 do empties[i] = '' end", "local s = table.concat (empties)" },
    { "RepEmpty", "", "local s = string.rep ('', 2^31 - 1)" },
    { "RepEmptySeparator", "", "local s = string.rep ('', 1e8, '')" },
    { "ToNumber", "digits = ('1'):rep (3e7)", "local n = tonumber (digits)" },
    { "ToNumberBase", "digits = ('1'):rep (3e7)", "local n = tonumber (digits, 2)" },
    { "ToNumberBlanks", "blanks = (' '):rep (3e7)", "local n = tonumber (blanks)" },
    { "Unpack",
      "t = {} for i = 1, 999000 do t[i] = i end unpacker = coroutine.wrap (function () while true do "
      "coroutine.yield (select ('#', table.unpack (t))) end end) unpacker ()",
      "local n = unpacker ()" },
    { "Coroutines",
      "local function f () while true do local x = 0 for i = 1, 300 do x = x + i end coroutine.yield () end end "
      "cos = {} for i = 1, 20000 do cos[i] = coroutine.wrap (f) end",
      "for i = 1, 20000 do cos[i] () end" },
    { "WeakChain",
      "chain = setmetatable ({}, { __mode = 'k' }) for i = 1, 10000 do chain[{}] = true end local order = {} for k in "
      "pairs (chain) do order[#order + 1] = k end for i = 2, #order do chain[order[i]] = order[i - 1] end root = "
      "order[#order] order = nil",
      "collectgarbage ()" },
    { "LoadBlanks", "blanks = (' '):rep (3e7)", "load (blanks, '=blanks')" },
    { "LoadComment", "comment = '--[[' .. (' '):rep (2e7) .. ']]'", "load (comment, '=comment')" },
    { "FormatQuoted", "big = ('x'):rep (3e7)", "local s = string.format ('%q', big)" },
    { "LoadPieces", "piece = (' '):rep (1e6)",
      "local n = 0 load (function () n = n + 1 if n <= 30 then return piece end end)" },
    { "Print", "", "print ('x')" },
    { "OsDate", "", "local s = os.date ()" },
    { "OsTime", "", "local t = os.time { year = 2020, month = 1, day = 1 }" },
};

double& runawayNanosecondsPerCall()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

constexpr double blockMs = 5.8;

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
    juce::String firstLine;

    for (auto _ : state)
    {
        // The block's lock, which the collector's thread may hold for a moment, is taken first.
        state.PauseTiming();
        api.collectBetweenBlocks();
        api.beginOutputBlock();
        while (! api.tryBeginRenderBlock (blockMs))
            std::this_thread::yield();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        api.callNote (1, 60, 100, 0.0);
        elapsed += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        api.endRenderBlock();
        for (juce::String line; api.popConsoleLine (line);)
            if (firstLine.isEmpty())
                firstLine = line;
        state.ResumeTiming();
    }

    const double perCall = elapsed / (double) state.iterations();

    if (isYardstick)
        runawayNanosecondsPerCall() = perCall;
    if (runawayNanosecondsPerCall() > 0.0)
        state.counters["vsRunaway"] = perCall / runawayNanosecondsPerCall();

    state.counters["ms_per_call"] = perCall / 1.0e6;
    state.SetLabel (firstLine.substring (0, 80).toStdString());
}

void runaway (benchmark::State& state)
{
    oneCallABlock (state, "", "while true do end", true);
}

void libraryCall (benchmark::State& state, const LibraryCase& libraryCase)
{
    oneCallABlock (state, libraryCase.setUp, libraryCase.onNote, false);
}

// The steps the instruction count does not see (tests/support), over strings of 15 MB and a
// table of 2^20 slots, a thousand a call.
constexpr long heavyBytes = 15000000;
constexpr long heavySlots = 1L << 20;

void heavyStep (benchmark::State& state, const fixtures::HeavyScriptStep& heavy)
{
    const auto onNote = std::string ("for i = 1, 1000 do local x = ") + heavy.step + " end";
    oneCallABlock (state, fixtures::heavyStepSetUp (heavy, heavyBytes, heavySlots), onNote.c_str(), false);
}
} // namespace

BENCHMARK (runaway)->Name ("ScriptLibraryCalls/RunawayYardstick")->Iterations (200);

namespace
{
const bool libraryCasesRegistered = [] {
    for (const auto& libraryCase : libraryCases)
        benchmark::RegisterBenchmark ((std::string ("ScriptLibraryCalls/") + libraryCase.name).c_str(), libraryCall,
                                      libraryCase)
            ->Iterations (3);

    for (const auto& heavy : fixtures::heavyScriptSteps)
        benchmark::RegisterBenchmark ((std::string ("ScriptLibraryCalls/") + heavy.name).c_str(), heavyStep, heavy)
            ->Iterations (3);

    return true;
}();
} // namespace
