// What a busy message thread costs the Lua MIDI machine's blocks: a script that sends every note an
// octave up and reads its frame plays 512-sample blocks of six notes, alone and while another
// thread loads a 10 000-line file into the script's OnFileLoaded over and over (as a file widget
// does). Each block is timed on its own.
// Counters (microseconds per block): "median_us" and "max_us"; "skipped" is the share of blocks
// that found the script busy and went without it. "vsWaitingLock" is the ratio of the longest
// block to the longest block of the same run when the render thread waits for the script's lock
// instead (the yardstick "LuaContention/WaitingLock", which runs first: keep it when filtering).
//
// Target: the longest contended block under 1 ms (a 256-sample block at 44.1 kHz lasts 5.8 ms).

#include "midimachines/lua/ScriptLoader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int contentionBlockSize = 512;
constexpr int contentionSampleRate = 48000;
constexpr int contentionBlocks = 20000;
constexpr int fileLines = 10000;

const char* const contendedScript = "function OnNote (c, p, v) Note (c, p + 12, v) end\n"
                                    "function OnFrame (notes) for i, n in ipairs (notes) do x = n.velocity end end\n"
                                    "function OnStart () File ('notes', 0) end\n"
                                    "function OnFileLoaded (name, lines)\n"
                                    "  total = 0 for i = 0, #lines do total = total + #lines[i] end\n"
                                    "end\n";

enum class Contention
{
    none,
    messageThread,
    messageThreadWithWaitingLock
};

double& waitingLockMaxMicroseconds()
{
    static double microseconds = 0.0;
    return microseconds;
}

void contention (benchmark::State& state, Contention kind)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("pelvanore-bench-contention-", "", false);
    folder.createDirectory();
    const auto script = folder.getChildFile ("Contended.lua");
    script.replaceWithText (contendedScript);
    juce::String text;
    for (int line = 0; line < fileLines; ++line)
        text << (40 + line % 24) << "\n";
    const auto file = folder.getChildFile ("notes.txt");
    file.replaceWithText (text);

    juce::String error;
    auto machine = createLuaMidiProcessor (script, folder, error);

    if (machine == nullptr)
    {
        state.SkipWithError ("the script does not load");
        folder.deleteRecursively();
        return;
    }

    machine->prepare (contentionSampleRate, contentionBlockSize);
    juce::AudioBuffer<float> audio (2, contentionBlockSize);
    TarvexFrame frame;
    frame.frameDuration = 1000.0f * contentionBlockSize / contentionSampleRate;
    for (int i = 0; i < 6; ++i)
        frame.notes.push_back (TrackedNote::create (1, 40 + 5 * i, 80.0f));

    std::atomic<bool> running { true };
    std::thread messageThread;

    if (kind != Contention::none)
        messageThread = std::thread ([&] {
            while (running.load())
                machine->setParameterText (0, file.getFullPathName());
        });

    std::vector<double> times;
    times.reserve (contentionBlocks);
    auto& lock = machine->getAPI()->getScriptLock();

    for (auto _ : state)
    {
        times.clear();

        for (int block = 0; block < contentionBlocks; ++block)
        {
            for (auto& note : frame.notes)
                note.frames = 1 + block % 8;

            const auto start = std::chrono::steady_clock::now();

            if (kind == Contention::messageThreadWithWaitingLock)
            {
                const juce::ScopedLock sl (lock); // what a render thread that waits goes through
                machine->process (audio, &frame);
            }
            else
            {
                machine->process (audio, &frame);
            }

            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            times.push_back (took.count());
        }
    }

    running.store (false);
    if (messageThread.joinable())
        messageThread.join();

    std::sort (times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double longest = times.back();

    if (kind == Contention::messageThreadWithWaitingLock)
        waitingLockMaxMicroseconds() = longest;

    state.counters["median_us"] = median;
    state.counters["max_us"] = longest;
    state.counters["skipped"] = (double) machine->getAPI()->getSkippedBlocks() / (double) contentionBlocks;
    if (waitingLockMaxMicroseconds() > 0.0)
        state.counters["vsWaitingLock"] = longest / waitingLockMaxMicroseconds();

    machine = nullptr;
    folder.deleteRecursively();
}
} // namespace

BENCHMARK_CAPTURE (contention, WaitingLock, Contention::messageThreadWithWaitingLock)
    ->Name ("LuaContention/WaitingLock")
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (contention, Alone, Contention::none)
    ->Name ("LuaContention/Alone")
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (contention, BusyMessageThread, Contention::messageThread)
    ->Name ("LuaContention/BusyMessageThread")
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
