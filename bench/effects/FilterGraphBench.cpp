// Cost of the effects' filter graph per 512-sample block at 48 kHz on a guitar-like signal (a
// decaying 110 Hz tone with harmonics and a little noise, 1 s long, played round and round):
//  - JuceIIR (the yardstick, runs first; keep it when filtering): juce::dsp::IIR filters, a
//    second-order 60 Hz Butterworth high-pass and a third-order 17 kHz Butterworth low-pass
//    (JUCE's own design, in sections), in place;
//  - HighPass2LowPass3: the same two filters as one published filter chain (source, IIRFilter
//    over the Butterworth high-pass of order 2 at 60 Hz, IIRFilter over the low-pass of order 3
//    at 17 kHz, sink), as the amp and the pedals run them;
//  - OversampleDecimate: the rate changers' round trip (oversampler to 96 kHz, third-order
//    17 kHz low-pass at 96 kHz, decimator back to 48 kHz), the frame around the nonlinear stages.
// Counters: "cpu_s_per_audio_s" (CPU seconds per second of audio), "us_per_block" and "vsJuce",
// the time per block as a ratio to the JUCE filters' fastest run.
//
// Target: HighPass2LowPass3 at most 0.003 CPU seconds per second of 48 kHz audio.

#include "effects/dsp/ButterworthCoefficients.h"
#include "effects/dsp/DecimationFilter.h"
#include "effects/dsp/FilterChain.h"
#include "effects/dsp/OversamplingFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr int filterSampleRate = 48000;
constexpr int filterBlockSize = 512;
constexpr int filterSignalBlocks = filterSampleRate / filterBlockSize;

using HighPass = ATK::IIRFilter<ATK::ButterworthHighPassCoefficients<float>>;
using LowPass = ATK::IIRFilter<ATK::ButterworthLowPassCoefficients<float>>;

double& juceNanosecondsPerBlock()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

std::vector<float> makeFilterSignal()
{
    std::vector<float> samples ((size_t) (filterSignalBlocks * filterBlockSize));
    juce::Random random (1);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = (double) i / filterSampleRate;
        double x = 0.0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            x += std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * harmonic * t) / harmonic;
        samples[i] = (float) (0.3 * x * std::exp (-2.0 * t)) + 0.001f * (random.nextFloat() - 0.5f);
    }
    return samples;
}

/** Times blocks of `run` over the signal and reports the counters. */
void timeFilterBlocks (benchmark::State& state, const std::function<void (float*, int)>& run, bool isYardstick)
{
    auto signal = makeFilterSignal();
    std::vector<float> block ((size_t) filterBlockSize);
    size_t position = 0;

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        std::copy_n (signal.begin() + (long) position, filterBlockSize, block.begin());
        run (block.data(), filterBlockSize);
        position = (position + filterBlockSize) % signal.size();
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    // With repetitions the yardstick is JUCE's fastest run: the ratios err against the graph.
    if (isYardstick)
    {
        auto& juce = juceNanosecondsPerBlock();
        juce = juce > 0.0 ? std::min (juce, perBlock) : perBlock;
    }
    if (juceNanosecondsPerBlock() > 0.0)
        state.counters["vsJuce"] = perBlock / juceNanosecondsPerBlock();

    state.counters["us_per_block"] = perBlock / 1000.0;
    const double audioSeconds = (double) state.iterations() * filterBlockSize / filterSampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void JuceIIR (benchmark::State& state)
{
    const juce::dsp::ProcessSpec spec { (double) filterSampleRate, (juce::uint32) filterBlockSize, 1 };

    juce::dsp::IIR::Filter<float> highPass (
        juce::dsp::IIR::Coefficients<float>::makeHighPass (filterSampleRate, 60.0f));
    highPass.prepare (spec);

    std::vector<juce::dsp::IIR::Filter<float>> lowPass;
    for (auto& section :
         juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod (17000.0f, filterSampleRate, 3))
    {
        lowPass.emplace_back (section);
        lowPass.back().prepare (spec);
    }

    timeFilterBlocks (
        state,
        [&] (float* samples, int n) {
            float* channels[] = { samples };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            juce::dsp::ProcessContextReplacing<float> context (block);
            highPass.process (context);
            for (auto& section : lowPass)
                section.process (context);
        },
        true);
}

struct HighPassLowPassChain : public FilterChain
{
    HighPassLowPassChain()
    {
        highPass.setInputPort (0, &source, 0);
        lowPass.setInputPort (0, &highPass, 0);
        sink.setInputPort (0, &lowPass, 0);
        for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &highPass, &lowPass, &sink })
        {
            f->setInputSamplingRate (filterSampleRate);
            f->setOutputSamplingRate (filterSampleRate);
        }
        highPass.setCutFrequency (60.0f);
        highPass.setOrder (2);
        lowPass.setCutFrequency (17000.0f);
        lowPass.setOrder (3);
        finishBuild();
    }

    HighPass highPass;
    LowPass lowPass;
};

void HighPass2LowPass3 (benchmark::State& state)
{
    FilterChain::Ptr chain (new HighPassLowPassChain());
    timeFilterBlocks (
        state, [&] (float* samples, int n) { chain->process (samples, samples, n); }, false);
}

struct RoundTripChain : public FilterChain
{
    RoundTripChain()
    {
        oversampler.setInputPort (0, &source, 0);
        lowPass.setInputPort (0, &oversampler, 0);
        decimator.setInputPort (0, &lowPass, 0);
        sink.setInputPort (0, &decimator, 0);
        source.setInputSamplingRate (filterSampleRate);
        oversampler.setInputSamplingRate (filterSampleRate);
        oversampler.setOutputSamplingRate (2 * filterSampleRate);
        lowPass.setInputSamplingRate (2 * filterSampleRate);
        lowPass.setOutputSamplingRate (2 * filterSampleRate);
        decimator.setInputSamplingRate (2 * filterSampleRate);
        decimator.setOutputSamplingRate (filterSampleRate);
        sink.setInputSamplingRate (filterSampleRate);
        lowPass.setCutFrequency (17000.0f);
        lowPass.setOrder (3);
        finishBuild();
    }

    ATK::OversamplingFilter<float, ATK::Oversampling6points5order_2<float>> oversampler;
    LowPass lowPass;
    ATK::DecimationFilter<float> decimator;
};

void OversampleDecimate (benchmark::State& state)
{
    FilterChain::Ptr chain (new RoundTripChain());
    timeFilterBlocks (
        state, [&] (float* samples, int n) { chain->process (samples, samples, n); }, false);
}
} // namespace

BENCHMARK (JuceIIR);
BENCHMARK (HighPass2LowPass3);
BENCHMARK (OversampleDecimate);
