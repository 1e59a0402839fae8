// Cost of the engine instruments with all 32 voices sounding, per 512-sample block at 44.1 kHz:
// thirty-two keys across the keyboard held with the slowest decay and struck again every 64
// blocks, through the instrument's own process call (the frame turned into MIDI, the engine's
// block). Counters: "cpu_s_per_audio_s" (CPU seconds per second of audio), "us_per_block" and
// "vsBaseline", the time per block as a ratio to a plain 32-voice sample player (16.16 phase,
// linear interpolation of the same 16-bit table, the voices summed; no envelopes, filters or
// MIDI), which runs first; keep it when filtering.
//
// Target: each instrument at most 0.020 CPU seconds per second of audio (20 ms).

#include "instruments/engine/EPianoSynth.h"
#include "instruments/engine/PianoSynth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr int sampleRate = 44100;
constexpr int blockSize = 512;
constexpr int numVoices = 32;
constexpr int restrikeBlocks = 64;

double& baselineNanosecondsPerBlock()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

void report (benchmark::State& state, std::chrono::steady_clock::time_point start, bool isBaseline)
{
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    // With repetitions the yardstick is the baseline's fastest run: the ratios err against the
    // instruments.
    if (isBaseline)
    {
        auto& base = baselineNanosecondsPerBlock();
        base = base > 0.0 ? std::min (base, perBlock) : perBlock;
    }
    if (baselineNanosecondsPerBlock() > 0.0)
        state.counters["vsBaseline"] = perBlock / baselineNanosecondsPerBlock();

    state.counters["us_per_block"] = perBlock / 1000.0;
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The baseline: 32 voices reading the electric piano's table at 32 pitches, summed. */
void PlainSamplePlayer (benchmark::State& state)
{
    const auto* table = EPianoSamples::getTable();
    const auto& group = EPianoSamples::keyGroups[14];

    struct Voice
    {
        int32_t delta, frac, pos;
    };
    Voice voices[numVoices];
    for (int v = 0; v < numVoices; ++v)
        voices[v] = { (int32_t) (65536.0 * 32000.0 / sampleRate * std::pow (2.0, (v - 16) / 12.0)), 0, group.pos };

    std::vector<float> left (blockSize), right (blockSize);
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            float sum = 0.0f;
            for (auto& voice : voices)
            {
                voice.frac += voice.delta;
                voice.pos += voice.frac >> 16;
                voice.frac &= 0xffff;
                if (voice.pos > group.end - 1)
                    voice.pos -= group.loop;
                const int a = table[voice.pos], b = table[voice.pos + 1];
                sum += 0.25f * (float) (a + (((b - a) * voice.frac) >> 16)) * (1.0f / 32768.0f);
            }
            left[(size_t) i] = sum;
            right[(size_t) i] = sum;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    report (state, start, true);
}

void instrumentBlock (benchmark::State& state, std::function<EngineSynth*()> make, int polyphonyParameter,
                      int decayParameter)
{
    Synth::Ptr owner (make());
    auto& synth = *static_cast<EngineSynth*> (owner.get());
    synth.setParameter (polyphonyParameter, 1.0);
    synth.setParameter (decayParameter, 1.0);
    synth.prepare (sampleRate, blockSize);

    TarvexFrame frame;
    for (int k = 0; k < numVoices; ++k)
        frame.notes.push_back (TrackedNote::create (1, 36 + 2 * k, 70.0f + (float) k));

    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        const int age = 1 + block % restrikeBlocks;
        for (auto& note : frame.notes)
            note.frames = age;

        synth.process (buffer, &frame);
        ++block;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    report (state, start, false);
}

void ElectricPiano (benchmark::State& state)
{
    instrumentBlock (
        state, [] { return new EPianoSynth(); }, mdaEPiano::polyphony, mdaEPiano::envelopeDecay);
}

void Piano (benchmark::State& state)
{
    instrumentBlock (
        state, [] { return new PianoSynth(); }, PianoEngine::polyphony, PianoEngine::envelopeDecay);
}
} // namespace

BENCHMARK (PlainSamplePlayer);
BENCHMARK (ElectricPiano);
BENCHMARK (Piano);
