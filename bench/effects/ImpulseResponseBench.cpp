// The cabinet and reverb effects against their yardsticks.
//
// Rows:
//   ReverbSynthesis/T          ms to synthesise a reverb response of length byte T (target:
//                              T = 255 <= 100 ms, off the render thread); vsCopy = that time over
//                              the time to copy a response of the same size (a floor no synthesis
//                              can beat).
//   CabinetSearch              candidates tried per second (target >= 1000).
//   ReverbEffect/mix           CPU seconds per second of 44.1 kHz stereo audio through the default
//                              reverb in blocks of 512, with vsProcessor = that figure over the
//                              bare convolver processor's on the same response (the mixing's cost).
//   CabinetEffect              the same for "Cabinet 1".
//   EnginePrepared/effect      the same cost when the effect is prepared as the rack prepares
//                              it, for the engine's longest block (2047 samples), and called in
//                              blocks of 512: vsPreparedForTheCalls = that figure over the cost
//                              when prepared for blocks of 512 (target: close to 1; a head block
//                              as long as the prepared block repeats its transforms on each
//                              shorter call). 0 = "Cabinet 1", 1 = the default reverb (wet only).

#include "effects/convolution/CabinetSearch.h"
#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ImpulseSynthesis.h"
#include "effects/convolution/ReverbEffect.h"
#include "model/TarvexFrame.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace
{
constexpr int rate = 44100;
constexpr int block = 512;
constexpr int effectAudioSeconds = 20;

double cpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

juce::AudioBuffer<float> noiseBlock()
{
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (2, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            buffer.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

/** CPU seconds per second of audio for `process` called on blocks of noise. */
template <typename Process>
double cpuPerAudioSecond (Process&& process)
{
    const auto input = noiseBlock();
    juce::AudioBuffer<float> buffer (2, block);
    const int blocks = effectAudioSeconds * rate / block;
    const double start = cpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        buffer.makeCopyOf (input, true);
        process (buffer);
    }
    return (cpuSeconds() - start) / effectAudioSeconds;
}

double processorBaseline (const juce::AudioBuffer<float>& response)
{
    ConvolverProcessor processor (&response, rate);
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
    juce::MidiBuffer midi;
    return cpuPerAudioSecond ([&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); });
}

void ReverbSynthesis (benchmark::State& state)
{
    const auto lengthByte = (uint64_t) state.range (0);
    const uint64_t id = (lengthByte << 56) | (ReverbEffect::defaultReverbId & ((1ull << 56) - 1));
    juce::AudioBuffer<float> response;
    double seconds = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        synthesiseReverbImpulse (id, rate, response);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        ++runs;
        benchmark::DoNotOptimize (response.getReadPointer (0));
    }

    juce::AudioBuffer<float> copy (2, response.getNumSamples());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        copy.makeCopyOf (response, true);
    const double copySeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / 20;

    state.counters["ms"] = 1000.0 * seconds / runs;
    state.counters["vsCopy"] = (seconds / runs) / std::max (copySeconds, 1e-9);
}
BENCHMARK (ReverbSynthesis)->Arg (38)->Arg (255)->Unit (benchmark::kMillisecond)->Iterations (5);

void CabinetSearchRate (benchmark::State& state)
{
    const auto reference = CabinetSearch::referenceProfile (juce::String (ConvolverEffect::builtInCabinets[0].id));
    const double seconds = 0.5;

    for (auto _ : state)
    {
        // One search of half a second; the batches it ran follow from the time it took.
        const auto start = std::chrono::steady_clock::now();
        int batches = 0;
        juce::AudioBuffer<float> candidate (1, CabinetSearch::profileSamples);
        while (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() < seconds)
        {
            for (int i = 0; i < CabinetSearch::candidatesPerBatch; ++i)
            {
                synthesiseStandardCabinet ((uint64_t) (1 + batches * 100 + i), candidate);
                benchmark::DoNotOptimize (CabinetSearch::distance (CabinetSearch::profileOf (candidate), reference));
            }
            ++batches;
        }
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.counters["candidates_per_s"] = batches * CabinetSearch::candidatesPerBatch / elapsed;
    }
}
BENCHMARK (CabinetSearchRate)->Iterations (1)->Unit (benchmark::kMillisecond);

void ReverbEffectCost (benchmark::State& state)
{
    const float mix = (float) state.range (0) / 100.0f;
    ReverbEffect reverb (ReverbEffect::defaultReverbId, mix, rate, block);
    TarvexFrame frame;
    double cost = 0.0;

    for (auto _ : state)
        cost = cpuPerAudioSecond ([&] (juce::AudioBuffer<float>& b) { reverb.process (b, &frame); });

    state.counters["cpu_s_per_audio_s"] = cost;
    state.counters["vsProcessor"] = cost / processorBaseline (reverb.getImpulse());
}
BENCHMARK (ReverbEffectCost)->Arg (50)->Arg (100)->Iterations (1)->Unit (benchmark::kMillisecond);

void CabinetEffectCost (benchmark::State& state)
{
    ConvolverEffect cabinet ("Cabinet 1", ConvolverEffect::cabinetKind, ConvolverEffect::builtInCabinets[0].id, false,
                             rate, block);
    TarvexFrame frame;
    double cost = 0.0;

    for (auto _ : state)
        cost = cpuPerAudioSecond ([&] (juce::AudioBuffer<float>& b) { cabinet.process (b, &frame); });

    state.counters["cpu_s_per_audio_s"] = cost;
    state.counters["vsProcessor"] = cost / processorBaseline (cabinet.getImpulse());
}
BENCHMARK (CabinetEffectCost)->Iterations (1)->Unit (benchmark::kMillisecond);

constexpr int engineLongestBlock = 2047;

std::unique_ptr<Effect> impulseEffect (int which, int preparedBlock)
{
    if (which == 0)
        return std::make_unique<ConvolverEffect> ("Cabinet 1", ConvolverEffect::cabinetKind,
                                                  ConvolverEffect::builtInCabinets[0].id, false, rate, preparedBlock);

    return std::make_unique<ReverbEffect> (ReverbEffect::defaultReverbId, 1.0f, rate, preparedBlock);
}

void EnginePrepared (benchmark::State& state)
{
    TarvexFrame frame;
    auto cost = [&] (int preparedBlock) {
        const auto effect = impulseEffect ((int) state.range (0), preparedBlock);
        return cpuPerAudioSecond ([&] (juce::AudioBuffer<float>& b) { effect->process (b, &frame); });
    };

    double engineCost = 0.0;
    for (auto _ : state)
        engineCost = cost (engineLongestBlock);

    state.counters["cpu_s_per_audio_s"] = engineCost;
    state.counters["vsPreparedForTheCalls"] = engineCost / cost (block);
}
BENCHMARK (EnginePrepared)->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
