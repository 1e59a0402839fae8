// The input resampler's cost per second of host audio, at the host rates the recogniser does not
// run at, in host blocks of 512 samples: RecognitionResampler (a tabled polyphase sinc of
// RecognitionResampler::zeroCrossings zero crossings) against JUCE's WindowedSincInterpolator
// doing the same conversion, block by block, as the baseline. Counters:
//   cpu_s_per_audio_s  CPU seconds per second of host audio
//   ratio_to_juce      that figure divided by the baseline's for the same rates (below 1: cheaper)

#include "engine/RecognitionResampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int hostBlock = 512;
constexpr int blocksPerRun = 200;

std::vector<float> bassTone (int rate)
{
    std::vector<float> samples ((size_t) hostBlock * blocksPerRun);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * (float) std::sin (2.0 * M_PI * 55.0 * (double) i / rate);
    return samples;
}

/** CPU seconds per second of host audio of one pass of the baseline over the tone. */
double baselineSecondsPerAudioSecond (int inRate, int outRate, const std::vector<float>& input)
{
    juce::WindowedSincInterpolator interpolator;
    const double ratio = (double) inRate / (double) outRate;
    std::vector<float> output ((size_t) std::ceil (hostBlock / ratio) + 2);

    const auto start = std::chrono::steady_clock::now();

    for (int b = 0; b < blocksPerRun; ++b)
    {
        const int outputs = (int) std::floor ((double) hostBlock / ratio);
        interpolator.process (ratio, input.data() + (size_t) b * hostBlock, output.data(), outputs);
        benchmark::DoNotOptimize (output.data());
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / ((double) input.size() / inRate);
}

void recognitionResampler (benchmark::State& state)
{
    const int inRate = (int) state.range (0);
    const int outRate = RecognitionResampler::chooseRecognitionRate (inRate);
    const auto input = bassTone (inRate);

    RecognitionResampler resampler;
    resampler.prepare (inRate, outRate, hostBlock);
    std::vector<float> output ((size_t) resampler.getMaxOutputSamples());

    std::chrono::duration<double> elapsed { 0.0 };

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int b = 0; b < blocksPerRun; ++b)
            benchmark::DoNotOptimize (
                resampler.process (input.data() + (size_t) b * hostBlock, hostBlock, output.data()));

        elapsed += std::chrono::steady_clock::now() - start;
    }

    const double audioSeconds = (double) state.iterations() * (double) input.size() / inRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    // The baseline, over a few passes.
    constexpr int baselinePasses = 5;
    double baseline = 0.0;
    for (int i = 0; i < baselinePasses; ++i)
        baseline += baselineSecondsPerAudioSecond (inRate, outRate, input) / baselinePasses;

    if (audioSeconds > 0.0 && baseline > 0.0)
        state.counters["ratio_to_juce"] = elapsed.count() / audioSeconds / baseline;
}
} // namespace

BENCHMARK (recognitionResampler)->Arg (22050)->Arg (32000)->Arg (384000)->Arg (37123);
