// What a script's reads and writes of a file cost against what they are charged
// (ScriptFileReads: an instruction of the budget for every ScriptFileReads::bytesPerInstruction
// bytes), set against a loop of plain Lua instructions. Each case runs once a call off the audio
// thread, on a fresh call's budget, over a file of 16 MB in the system's cache, and counts the
// instructions the call was charged (its own and the bytes').
// Counters: "ns_per_charged" (wall time per instruction charged) and "vsInstruction", its ratio to
// the loop's ("InstructionYardstick", which runs first: keep it when filtering). A ratio near 1
// says the charge is in line with the work; above 1, the work is charged less than it takes.
//
// Cases: Lines (io.lines over lines of 80 bytes), LongLine (one line of 16 MB), All ("*a"),
// Pieces (4096 bytes a read), Numbers ("*n" over numbers of 8 characters), Write (a string of
// 16 MB written).
//
// Target: every case's vsInstruction at most 2.

#include "midimachines/lua/LuaInterpreter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{
struct ReadCase
{
    const char* name;
    const char* content; // a piece the file repeats to 16 MB
    const char* code;    // reads the file at path (written to out)
};

const ReadCase readCases[] = {
    { "Lines", "0123456789012345678901234567890123456789012345678901234567890123456789012345678\n",
      "for line in io.lines (path) do end" },
    { "LongLine", "0123456789abcdef", "local line = io.open (path):read ('*l')" },
    { "All", "0123456789abcdef", "local all = io.open (path):read ('*a')" },
    { "Pieces", "0123456789abcdef", "local f = io.open (path) while f:read (4096) do end f:close ()" },
    { "Numbers", "1234.56 ", "local f = io.open (path) while f:read ('*n') do end f:close ()" },
    { "Write", "", "local f = io.open (out, 'w') f:write (text) f:close ()" },
};

constexpr std::size_t fileBytes = 16u << 20;

double& yardstickNanosecondsPerInstruction()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

/** Runs code once a call, each on a fresh call's budget; answers nanoseconds per instruction charged. */
double nanosecondsPerCharged (benchmark::State& state, const std::string& setUp, const std::string& code)
{
    LuaLimits limits;
    limits.callInstructions = 2000000000;
    limits.callProcessorMs = 0.0;
    LuaInterpreter interpreter (limits);
    lua_State* L = interpreter.getState();

    {
        const LuaInterpreter::MessageThreadCall call (interpreter);
        if (luaL_dostring (L, setUp.c_str()) != LUA_OK)
        {
            state.SkipWithError (lua_tostring (L, -1));
            return 0.0;
        }
    }

    double elapsed = 0.0, charged = 0.0;

    for (auto _ : state)
    {
        const LuaInterpreter::MessageThreadCall call (interpreter);
        const auto start = std::chrono::steady_clock::now();

        if (luaL_dostring (L, code.c_str()) != LUA_OK)
        {
            state.SkipWithError (lua_tostring (L, -1));
            return 0.0;
        }

        elapsed += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        charged += (double) (limits.callInstructions - interpreter.getRemaining());
        lua_settop (L, 0);
    }

    const double perCharged = charged > 0.0 ? elapsed / charged : 0.0;
    state.counters["ns_per_charged"] = perCharged;
    return perCharged;
}

void instructionYardstick (benchmark::State& state)
{
    yardstickNanosecondsPerInstruction() =
        nanosecondsPerCharged (state, "", "local i, s = 0, 0 while i < 3e7 do i = i + 1 s = s + i end");
}

void readCase (benchmark::State& state, const ReadCase& readCase)
{
    const auto folder = juce::File::createTempFile ("pelvanore-reads-bench");
    folder.createDirectory();
    const auto file = folder.getChildFile ("read.txt");
    std::string piece (readCase.content), content;

    while (! piece.empty() && content.size() < fileBytes)
        content += piece;

    file.replaceWithData (content.data(), content.size());
    const auto quoted = [] (const juce::File& f) { return f.getFullPathName().quoted ('\'').toStdString(); };
    const auto setUp = "path = " + quoted (file) + " out = " + quoted (folder.getChildFile ("out.txt"))
                       + (piece.empty() ? " text = string.rep ('x', " + std::to_string (fileBytes) + ")" : "");

    const double perCharged = nanosecondsPerCharged (state, setUp, readCase.code);

    if (yardstickNanosecondsPerInstruction() > 0.0)
        state.counters["vsInstruction"] = perCharged / yardstickNanosecondsPerInstruction();

    folder.deleteRecursively();
}
} // namespace

BENCHMARK (instructionYardstick)->Name ("ScriptFileReads/InstructionYardstick")->Iterations (5);

namespace
{
const bool readCasesRegistered = [] {
    for (const auto& readCase : readCases)
        benchmark::RegisterBenchmark ((std::string ("ScriptFileReads/") + readCase.name).c_str(), ::readCase, readCase)
            ->Iterations (5);
    return true;
}();
} // namespace
