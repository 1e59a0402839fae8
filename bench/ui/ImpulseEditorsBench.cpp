// What the reverb and cabinet editors cost the message thread.
//
// Rows:
//   ReverbRebuild/R       ms to build the reverb that replaces one of room size R after a knob's
//                         release or "Generate" (ReverbEffect::makeReplacement(): synthesis and
//                         preparation at 44.1 kHz, blocks of 512), with vsSynthesis = that time
//                         over the synthesis alone (what the preparation adds).
//   SimilarPause          the message thread's longest pause during a "Similar" of one second:
//                         the longest of starting the search job (the click), building and
//                         preparing the cabinet it found (the hand-back) and stopping a running
//                         search (the editor closed mid-search), in ms as pauseMs, with
//                         vsBlocking = that pause over the one second the search used to block
//                         the window for.

#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ImpulseSynthesis.h"
#include "effects/convolution/ReverbEffect.h"
#include "ui/bridge/CabinetSearchJob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
constexpr int rebuildRate = 44100;
constexpr int rebuildBlock = 512;
constexpr double similarSeconds = 1.0;

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

void ReverbRebuild (benchmark::State& state)
{
    const auto roomSize = (uint64_t) state.range (0);
    const uint64_t id = (roomSize << 56) | (ReverbEffect::defaultReverbId & ((1ull << 56) - 1));
    const ReverbEffect old (id, ReverbEffect::defaultMix, rebuildRate, rebuildBlock);
    double rebuildMs = 0.0, synthesisMs = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        auto replacement = old.makeReplacement (0x1234567, rebuildRate, rebuildBlock);
        rebuildMs += millisecondsSince (start);
        benchmark::DoNotOptimize (replacement.get());

        juce::AudioBuffer<float> response;
        start = std::chrono::steady_clock::now();
        synthesiseReverbImpulse (replacement->getReverbId(), rebuildRate, response);
        synthesisMs += millisecondsSince (start);
        ++runs;
    }

    state.counters["ms"] = rebuildMs / runs;
    state.counters["vsSynthesis"] = rebuildMs / std::max (synthesisMs, 1e-9);
}
BENCHMARK (ReverbRebuild)->Arg (38)->Arg (100)->Unit (benchmark::kMillisecond)->Iterations (5);

void SimilarPause (benchmark::State& state)
{
    const juce::String reference (ConvolverEffect::builtInCabinets[0].id);
    double longest = 0.0;

    for (auto _ : state)
    {
        // The click: the job starts; the search runs on its own thread.
        auto start = std::chrono::steady_clock::now();
        auto job = std::make_unique<CabinetSearchJob> (reference, similarSeconds, [] (int64_t) {});
        longest = std::max (longest, millisecondsSince (start));

        job->waitUntilFinished (60000);

        // The hand-back: the found cabinet built and prepared before it goes into the slot.
        start = std::chrono::steady_clock::now();
        const ConvolverEffect found ("Custom Cabinet", ConvolverEffect::cabinetKind,
                                     ConvolverEffect::builtInCabinets[1].id, false, rebuildRate, rebuildBlock);
        longest = std::max (longest, millisecondsSince (start));
        job.reset();

        // The editor closed mid-search: the stop waits for the running batch.
        job = std::make_unique<CabinetSearchJob> (reference, 30.0, [] (int64_t) {});
        juce::Thread::sleep (100); // well inside its batches
        start = std::chrono::steady_clock::now();
        job.reset();
        longest = std::max (longest, millisecondsSince (start));
    }

    state.counters["pauseMs"] = longest;
    state.counters["vsBlocking"] = longest / (1000.0 * similarSeconds);
}
BENCHMARK (SimilarPause)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
