// Cost of the voice effect with the built-in sustainer ("Varu Dorezizoz", program "Even compressed
// long") at 48 kHz in blocks of 512 samples of a bass tone, with 1, 8 and 32 notes held (one voice
// each, E1 upwards in semitones).
//  - JuceBandPasses (yardstick, runs first; keep it when filtering): per voice eight
//    juce::dsp::StateVariableTPTFilter band-passes in single precision on the same signal, the
//    bare filtering a voice does;
//  - Sustainer: the whole effect through its process call.
// Counters: "cpu_s_per_audio_s_per_voice" (CPU seconds per second of audio, divided by the voices)
// and "vsJuce", the time per block as a ratio to the yardstick's run with as many voices.
// Target: at most 0.010 CPU seconds per second of 48 kHz audio per voice.

#include "effects/native/DeepSustainerEffect.h"
#include "model/TarvexFrame.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>

namespace
{
constexpr int voiceSampleRate = 48000;
constexpr int voiceBlockSize = 512;
constexpr int voiceSignalBlocks = voiceSampleRate / voiceBlockSize;
constexpr int lowestPitch = 28;

std::map<int, double>& voiceYardsticks()
{
    static std::map<int, double> nanoseconds;
    return nanoseconds;
}

std::vector<float> makeVoiceSignal()
{
    std::vector<float> samples ((size_t) (voiceSignalBlocks * voiceBlockSize));
    const double f0 = TrackedNote::pitchToFrequency (lowestPitch);
    juce::Random random (1);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double x = 0.0;
        for (int h = 1; h <= 8; ++h)
            x += std::sin (2.0 * juce::MathConstants<double>::pi * f0 * h * (double) i / voiceSampleRate) / h;
        samples[i] = (float) (0.25 * x) + 0.001f * (random.nextFloat() - 0.5f);
    }
    return samples;
}

template <typename Run>
void timeVoiceBlocks (benchmark::State& state, int voices, Run&& run, bool yardstick)
{
    const auto signal = makeVoiceSignal();
    juce::AudioBuffer<float> buffer (2, voiceBlockSize);
    size_t position = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, signal.data() + position, voiceBlockSize);
        run (buffer);
        position = (position + voiceBlockSize) % signal.size();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();
    state.counters["cpu_s_per_audio_s_per_voice"] = perBlock * 1.0e-9 * voiceSampleRate / voiceBlockSize / voices;

    auto& best = voiceYardsticks()[voices];
    if (yardstick)
        best = best > 0.0 ? std::min (best, perBlock) : perBlock;
    if (best > 0.0)
        state.counters["vsJuce"] = perBlock / best;
}

void JuceBandPasses (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    std::vector<juce::dsp::StateVariableTPTFilter<float>> filters ((size_t) (voices * 8));
    juce::dsp::ProcessSpec spec { (double) voiceSampleRate, (juce::uint32) voiceBlockSize, 1 };

    for (int v = 0; v < voices; ++v)
        for (int h = 0; h < 8; ++h)
        {
            auto& filter = filters[(size_t) (v * 8 + h)];
            filter.prepare (spec);
            filter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
            filter.setResonance (20.0f);
            filter.setCutoffFrequency (
                (float) std::min (20000.0, (h + 1) * TrackedNote::pitchToFrequency (lowestPitch + v)));
        }

    timeVoiceBlocks (
        state, voices,
        [&] (juce::AudioBuffer<float>& buffer) {
            auto* samples = buffer.getWritePointer (0);
            for (int i = 0; i < voiceBlockSize; ++i)
            {
                float x = samples[i], sum = 0.0f;
                for (auto& filter : filters)
                {
                    const float band = filter.processSample (0, x);
                    sum += band;
                    x -= band;
                }
                samples[i] = x + sum;
            }
        },
        true);
}

void Sustainer (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    juce::ReferenceCountedObjectPtr<DeepSustainerEffect> effect =
        new DeepSustainerEffect (ScriptedEffect::bassInstrumentMode);
    effect->setCurrentProgram (3);
    effect->prepare (voiceSampleRate, voiceBlockSize);

    TarvexFrame frame;
    frame.frameDuration = 1000.0f * voiceBlockSize / voiceSampleRate;
    for (int v = 0; v < voices; ++v)
        frame.notes.push_back (TrackedNote::create (1, lowestPitch + v, 80.0f));

    timeVoiceBlocks (
        state, voices,
        [&] (juce::AudioBuffer<float>& buffer) {
            effect->process (buffer, &frame);
            for (auto& note : frame.notes)
                note.updateLevel ((float) note.pitch, 80.0f);
        },
        false);
}
} // namespace

BENCHMARK (JuceBandPasses)->Arg (1)->Arg (8)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK (Sustainer)->Arg (1)->Arg (8)->Arg (32)->Unit (benchmark::kMicrosecond);
