// Cost of the per-frame salience work on the render thread: the whole salience computation of
// one spectrum (reset included) for each sample-rate family, the kernels alone, and the scoring
// of one pitch set.

#include "analysis/HarmonicSumKernels.h"
#include "analysis/PitchSetScoring.h"
#include "analysis/STFT.h"
#include "analysis/SalienceWorkspace.h"
#include "analysis/WindowFunctions.h"
#include "model/PitchSet.h"
#include "model/TrackedNote.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int guitarMode = (int) RecognitionMode::guitar; // benchmark arguments are numbers
constexpr int bassMode = (int) RecognitionMode::bass;

/** The recognition analyser's spectrum of a three-note chord (pitches 45, 52, 57) with a little
    noise: a Welch window of 1152 samples (scaled for 48 kHz) zero-padded to 8192 points. */
std::array<float, 1024> chordSpectrum (unsigned int rate)
{
    const auto windowLength = rate == 44100u ? 1152u : (uint32_t) (1.08843537414966 * 1152.0);
    STFT analyser (windowLength, 8192, (int32_t) WindowKind::welch, false);

    std::vector<float> samples (4096);
    unsigned int noise = 1u;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double value = 0.0;
        for (const int pitch : { 45, 52, 57 })
            for (int k = 1; k <= 16; ++k)
                value +=
                    0.03 / k * std::sin (2.0 * M_PI * k * TrackedNote::pitchToFrequency (pitch) * (double) i / rate);
        noise = noise * 1664525u + 1013904223u;
        samples[i] = (float) value + 1.0e-3f * ((float) (noise >> 8) / (float) (1u << 24) - 0.5f);
    }
    for (size_t i = 0; i < samples.size(); i += 256)
        analyser.pushSamples (samples.data() + i, 256, 1.0f);

    std::array<float, 1024> spectrum {};
    analyser.getMagnitudeSpectrum (spectrum.data(), 1024);
    return spectrum;
}

void salienceComputation (benchmark::State& state)
{
    const auto rate = (unsigned int) state.range (0);
    const auto mode = (RecognitionMode) state.range (1);
    const auto spectrum = chordSpectrum (rate);
    auto ws = std::make_unique<SalienceWorkspace>();

    for (auto _ : state)
    {
        resetSalienceWorkspace (*ws);
        benchmark::DoNotOptimize (
            computeHarmonicSalience (*ws, mode, spectrum.data(), rate, mode == RecognitionMode::bass ? 10 : 8, 0.5f));
    }
}

void harmonicSumKernel (benchmark::State& state)
{
    const auto rate = (unsigned int) state.range (0);
    const auto spectrum = chordSpectrum (rate);
    auto ws = std::make_unique<SalienceWorkspace>();
    const auto kernel = rate == 48000u ? harmonicSumKernel48k : harmonicSumKernel44k;

    for (auto _ : state)
    {
        kernel (*ws, spectrum.data());
        benchmark::DoNotOptimize (ws->bandSalience);
    }
}

void pitchSetScore (benchmark::State& state)
{
    const auto spectrum = chordSpectrum (44100);
    auto ws = std::make_unique<SalienceWorkspace>();
    resetSalienceWorkspace (*ws);
    computeHarmonicSalience (*ws, RecognitionMode::guitar, spectrum.data(), 44100, 8, 0.5f);
    const auto set = PitchSet::with (PitchSet::with (PitchSet::bitOf (45), 52), 57);

    for (auto _ : state)
        benchmark::DoNotOptimize (scorePitchSet (*ws, set));
}
} // namespace

BENCHMARK (salienceComputation)
    ->ArgNames ({ "rate", "mode" })
    ->Args ({ 44100, guitarMode })
    ->Args ({ 48000, guitarMode })
    ->Args ({ 44100, bassMode })
    ->Args ({ 48000, bassMode });
BENCHMARK (harmonicSumKernel)->ArgName ("rate")->Arg (44100)->Arg (48000);
BENCHMARK (pitchSetScore);
