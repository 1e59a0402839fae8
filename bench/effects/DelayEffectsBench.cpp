// Cost of the delay-line effects and of the ladder low-pass, per 512-sample stereo block at 48 kHz
// on a guitar-like signal (a decaying 110 Hz tone with harmonics and a little noise, 1 s long,
// played round and round), each against a JUCE processor doing the nearest job (the yardsticks
// run first; keep them when filtering):
//  - JuceDelay (yardstick of Delay): juce::dsp::DelayLine per channel, 0.5 s of delay with the
//    output fed back at 0.25 and mixed all wet, as "Delay" runs with its defaults;
//  - Delay: "Delay" with its defaults (0.5 s, feedback 25 %, all wet);
//  - JuceChorus (yardstick of Chorus and Flanger): juce::dsp::Chorus in stereo, 0.58 Hz, depth
//    0.5, 10.5 ms centre delay, mix 0.75;
//  - Chorus: "Chorus" with its defaults (three wandering voices);
//  - Flanger: "Flanger" with its defaults;
//  - JuceLadder (yardstick of Ladder): juce::dsp::LadderFilter, 24 dB low-pass at 1 kHz with
//    resonance 0.5 and drive 1, one channel;
//  - Ladder: LadderFilter::processSample at 1 kHz, resonance 0.5, one channel, the step the voice
//    filters and the chorus run.
// Counters: "cpu_s_per_audio_s" (CPU seconds per second of audio), "us_per_block" and "vsJuce",
// the time per block as a ratio to the yardstick's fastest run.
//
// Target: Delay, Chorus and Flanger each at most 0.005 CPU seconds per second of 48 kHz audio.

#include "effects/ChorusEffect.h"
#include "effects/DelayEffect.h"
#include "effects/FlangerEffect.h"
#include "effects/dsp/LadderFilter.h"
#include "model/TarvexFrame.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int delaySampleRate = 48000;
constexpr int delayBlockSize = 512;
constexpr int delaySignalBlocks = delaySampleRate / delayBlockSize;

/** The fastest run of each yardstick, in nanoseconds per block. */
double& yardstickNanoseconds (const std::string& name)
{
    static std::map<std::string, double> fastest;
    return fastest[name];
}

std::vector<float> makeDelaySignal()
{
    std::vector<float> samples ((size_t) (delaySignalBlocks * delayBlockSize));
    juce::Random random (1);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = (double) i / delaySampleRate;
        double x = 0.0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            x += std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * harmonic * t) / harmonic;
        samples[i] = (float) (0.3 * x * std::exp (-2.0 * t)) + 0.001f * (random.nextFloat() - 0.5f);
    }
    return samples;
}

/** Times stereo blocks of `run` over the signal and reports the counters; `yardstick` names the
    JUCE run the ratio is taken against, and `isYardstick` says this is that run. */
void timeDelayBlocks (benchmark::State& state, const std::function<void (juce::AudioBuffer<float>&)>& run,
                      const std::string& yardstick, bool isYardstick)
{
    const auto signal = makeDelaySignal();
    juce::AudioBuffer<float> block (2, delayBlockSize);
    size_t position = 0;

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, signal.data() + position, delayBlockSize);
        run (block);
        position = (position + delayBlockSize) % signal.size();
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    // With repetitions the yardstick is JUCE's fastest run: the ratios err against our effects.
    auto& reference = yardstickNanoseconds (yardstick);
    if (isYardstick)
        reference = reference > 0.0 ? std::min (reference, perBlock) : perBlock;
    if (reference > 0.0)
        state.counters["vsJuce"] = perBlock / reference;

    state.counters["us_per_block"] = perBlock / 1000.0;
    const double audioSeconds = (double) state.iterations() * delayBlockSize / delaySampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Runs a built-in effect as the rack does: prepared on the message thread, then process(). */
void timeEffect (benchmark::State& state, VSTHostProcessor& effect, const std::string& yardstick)
{
    effect.prepare (delaySampleRate, 2047);
    TarvexFrame frame;
    timeDelayBlocks (
        state, [&] (juce::AudioBuffer<float>& block) { effect.process (block, &frame); }, yardstick, false);
}

//==============================================================================
void JuceDelay (benchmark::State& state)
{
    constexpr int delaySamples = delaySampleRate / 2;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line (delaySamples + 1);
    line.prepare ({ (double) delaySampleRate, (juce::uint32) delayBlockSize, 2 });
    line.setDelay ((float) delaySamples);

    timeDelayBlocks (
        state,
        [&] (juce::AudioBuffer<float>& block) {
            for (int c = 0; c < 2; ++c)
            {
                auto* samples = block.getWritePointer (c);
                for (int i = 0; i < delayBlockSize; ++i)
                {
                    const float delayed = line.popSample (c);
                    const float p = samples[i] + 0.25f * delayed;
                    line.pushSample (c, p);
                    samples[i] = p;
                }
            }
        },
        "delay", true);
}

void Delay (benchmark::State& state)
{
    DelayEffect effect;
    timeEffect (state, effect, "delay");
}

void JuceChorus (benchmark::State& state)
{
    juce::dsp::Chorus<float> chorus;
    chorus.prepare ({ (double) delaySampleRate, (juce::uint32) delayBlockSize, 2 });
    chorus.setRate (0.58f);
    chorus.setDepth (0.5f);
    chorus.setCentreDelay (10.5f);
    chorus.setFeedback (0.0f);
    chorus.setMix (0.75f);

    timeDelayBlocks (
        state,
        [&] (juce::AudioBuffer<float>& block) {
            juce::dsp::AudioBlock<float> audio (block);
            chorus.process (juce::dsp::ProcessContextReplacing<float> (audio));
        },
        "chorus", true);
}

void Chorus (benchmark::State& state)
{
    ChorusEffect effect;
    timeEffect (state, effect, "chorus");
}

void Flanger (benchmark::State& state)
{
    FlangerEffect effect;
    timeEffect (state, effect, "chorus");
}

void JuceLadder (benchmark::State& state)
{
    juce::dsp::LadderFilter<float> ladder;
    ladder.prepare ({ (double) delaySampleRate, (juce::uint32) delayBlockSize, 1 });
    ladder.setMode (juce::dsp::LadderFilterMode::LPF24);
    ladder.setCutoffFrequencyHz (1000.0f);
    ladder.setResonance (0.5f);
    ladder.setDrive (1.0f);

    timeDelayBlocks (
        state,
        [&] (juce::AudioBuffer<float>& block) {
            juce::dsp::AudioBlock<float> audio (block);
            auto mono = audio.getSingleChannelBlock (0);
            ladder.process (juce::dsp::ProcessContextReplacing<float> (mono));
        },
        "ladder", true);
}

void Ladder (benchmark::State& state)
{
    LadderFilter ladder ((double) delaySampleRate);

    timeDelayBlocks (
        state,
        [&] (juce::AudioBuffer<float>& block) {
            auto* samples = block.getWritePointer (0);
            for (int i = 0; i < delayBlockSize; ++i)
                samples[i] = ladder.processSample (samples[i], 1000.0f, 0.5f);
        },
        "ladder", false);
}
} // namespace

BENCHMARK (JuceDelay);
BENCHMARK (Delay);
BENCHMARK (JuceChorus);
BENCHMARK (Chorus);
BENCHMARK (Flanger);
BENCHMARK (JuceLadder);
BENCHMARK (Ladder);
