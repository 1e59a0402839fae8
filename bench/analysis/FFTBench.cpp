// Forward real transforms of 512 to 65536 points: our core (pffftTransform, the ordered
// spectrum), juce::dsp::FFT's real-only transform (its fallback engine on Linux) and FFTW single
// precision (r2c, out of place, planned with FFTW_MEASURE). Every row carries its time per
// transform as a ratio to FFTW's at the same size in the counter "vsFFTW": the FFTW rows run
// first, so keep them when filtering.
//
// Targets: the core within 1.5x of FFTW at 8192 and 16384 points, and faster than JUCE's engine.

#include "analysis/AlignedBuffer.h"
#include "analysis/PffftSetup.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>

namespace
{
std::map<int, double>& fftwNanoseconds()
{
    static std::map<int, double> times;
    return times;
}

void fillWithNoise (float* data, int count)
{
    std::mt19937 generator (1);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    for (int i = 0; i < count; ++i)
        data[i] = distribution (generator);
}

/** Runs the benchmark loop and records nanoseconds per transform: for FFTW as the yardstick,
    for every row as the counter vsFFTW. */
template <typename Body>
void runTransforms (benchmark::State& state, bool isYardstick, Body&& transformOnce)
{
    const int size = (int) state.range (0);
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
        transformOnce();

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perTransform = elapsed.count() / (double) state.iterations();

    // With repetitions the yardstick is FFTW's fastest run: the ratios err against our core.
    if (isYardstick)
    {
        auto& best = fftwNanoseconds().emplace (size, perTransform).first->second;
        best = std::min (best, perTransform);
    }

    const auto yardstick = fftwNanoseconds().find (size);
    if (yardstick != fftwNanoseconds().end())
        state.counters["vsFFTW"] = perTransform / yardstick->second;

    state.SetItemsProcessed (state.iterations());
}

void fftwForward (benchmark::State& state)
{
    const int size = (int) state.range (0);
    auto* in = fftwf_alloc_real ((size_t) size);
    auto* out = fftwf_alloc_complex ((size_t) size / 2 + 1);
    auto plan = fftwf_plan_dft_r2c_1d (size, in, out, FFTW_MEASURE);
    fillWithNoise (in, size); // planning overwrote the input

    runTransforms (state, true, [&] {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    });

    fftwf_destroy_plan (plan);
    fftwf_free (out);
    fftwf_free (in);
}

void coreForward (benchmark::State& state)
{
    const int size = (int) state.range (0);
    auto setup = pffftNewSetup (size);
    AlignedBuffer in (size), out (size);
    fillWithNoise (in.getData(), size);

    runTransforms (state, false, [&] {
        pffftTransform (*setup, in.getData(), out.getData(), pffftForward);
        benchmark::DoNotOptimize (out.getData());
        benchmark::ClobberMemory();
    });
}

// JUCE's real-only transform works in place on 2N floats, so each run starts with a copy of
// the input (a few percent of the time at these sizes).
void juceForward (benchmark::State& state)
{
    const int size = (int) state.range (0);
    juce::dsp::FFT fft ((int) std::log2 (size));
    std::vector<float> in ((size_t) size), work (2 * (size_t) size);
    fillWithNoise (in.data(), size);

    runTransforms (state, false, [&] {
        std::copy (in.begin(), in.end(), work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);
        benchmark::DoNotOptimize (work.data());
        benchmark::ClobberMemory();
    });
}

void sizes (benchmark::internal::Benchmark* benchmark)
{
    for (const int size : { 512, 4096, 8192, 16384, 65536 })
        benchmark->Arg (size);
}
} // namespace

BENCHMARK (fftwForward)->Apply (sizes);
BENCHMARK (coreForward)->Apply (sizes);
BENCHMARK (juceForward)->Apply (sizes);
