// Cost of the engine instruments with every voice sounding, per 512-sample block at 44.1 kHz: the
// sample players' 32 keys across the keyboard, the synthesizers' 8, held with the slowest decay
// and struck again every 64 blocks, through the instrument's own process call (the frame turned
// into MIDI, the engine's block). Counters: "cpu_s_per_audio_s" (CPU seconds per second of
// audio), "us_per_block" and "vsBaseline", the time per block as a ratio to the family's
// baseline, which runs before it (keep it when filtering): for the electric piano and the piano a
// plain 32-voice sample player (16.16 phase, linear interpolation of the same 16-bit table, the
// voices summed; no envelopes, filters or MIDI), for the FM and JX10 synthesizers a plain bank of
// 8 sine oscillators (a two-term recursion each, summed).
//
// Targets: the electric piano and the piano at most 0.020 CPU seconds per second of audio
// (20 ms), the FM synthesizer at most 0.010 (10 ms) and the JX10 at most 0.025 (25 ms).

#include "instruments/engine/DX10Synth.h"
#include "instruments/engine/EPianoSynth.h"
#include "instruments/engine/JX10Synth.h"
#include "instruments/engine/PianoSynth.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr int engineSampleRate = 44100;
constexpr int engineBlockSize = 512;
constexpr int numSamplePlayerVoices = 32;
constexpr int numSynthVoices = 8;
constexpr int engineRestrikeBlocks = 64;

enum class Baseline
{
    samplePlayer,
    sineBank
};

double& engineBaselineNanosecondsPerBlock (Baseline which)
{
    static double nanoseconds[2] {};
    return nanoseconds[(int) which];
}

void reportEngineBlocks (benchmark::State& state, std::chrono::steady_clock::time_point start, Baseline family,
                         bool isBaseline)
{
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    // With repetitions the yardstick is the baseline's fastest run: the ratios err against the
    // instruments.
    auto& base = engineBaselineNanosecondsPerBlock (family);
    if (isBaseline)
        base = base > 0.0 ? std::min (base, perBlock) : perBlock;
    if (base > 0.0)
        state.counters["vsBaseline"] = perBlock / base;

    state.counters["us_per_block"] = perBlock / 1000.0;
    const double audioSeconds = (double) state.iterations() * engineBlockSize / engineSampleRate;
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
    Voice voices[numSamplePlayerVoices];
    for (int v = 0; v < numSamplePlayerVoices; ++v)
        voices[v] = { (int32_t) (65536.0 * 32000.0 / engineSampleRate * std::pow (2.0, (v - 16) / 12.0)), 0,
                      group.pos };

    std::vector<float> left (engineBlockSize), right (engineBlockSize);
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        for (int i = 0; i < engineBlockSize; ++i)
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

    reportEngineBlocks (state, start, Baseline::samplePlayer, true);
}

/** The synthesizers' baseline: 8 sine oscillators at 8 pitches, summed. */
void PlainSineBank (benchmark::State& state)
{
    struct Oscillator
    {
        float s0, s1, k;
    };
    Oscillator oscillators[numSynthVoices];
    for (int v = 0; v < numSynthVoices; ++v)
    {
        const auto w = (float) (6.283185307179586 * 110.0 * std::pow (2.0, v / 4.0) / engineSampleRate);
        oscillators[v] = { 0.0f, std::sin (w), 2.0f * std::cos (w) };
    }

    std::vector<float> left (engineBlockSize), right (engineBlockSize);
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        for (int i = 0; i < engineBlockSize; ++i)
        {
            float sum = 0.0f;
            for (auto& o : oscillators)
            {
                const auto next = o.k * o.s0 - o.s1;
                o.s1 = o.s0;
                o.s0 = next;
                sum += 0.1f * next;
            }
            left[(size_t) i] = sum;
            right[(size_t) i] = sum;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    reportEngineBlocks (state, start, Baseline::sineBank, true);
}

/** The instrument with `keys` keys held; each setting is a parameter index and its value. */
void instrumentBlock (benchmark::State& state, std::function<EngineSynth*()> make,
                      std::vector<std::pair<int, double>> settings, int keys, int lowestKey, int keyStep,
                      Baseline family)
{
    Synth::Ptr owner (make());
    auto& synth = *static_cast<EngineSynth*> (owner.get());
    for (const auto& [parameter, value] : settings)
        synth.setParameter (parameter, value);
    synth.prepare (engineSampleRate, engineBlockSize);

    TarvexFrame frame;
    for (int k = 0; k < keys; ++k)
        frame.notes.push_back (TrackedNote::create (1, lowestKey + keyStep * k, 70.0f + (float) k));

    juce::AudioBuffer<float> buffer (2, engineBlockSize);
    int block = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        const int age = 1 + block % engineRestrikeBlocks;
        for (auto& note : frame.notes)
            note.frames = age;

        synth.process (buffer, &frame);
        ++block;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportEngineBlocks (state, start, family, false);
}

void ElectricPiano (benchmark::State& state)
{
    instrumentBlock (
        state, [] { return new EPianoSynth(); }, { { mdaEPiano::polyphony, 1.0 }, { mdaEPiano::envelopeDecay, 1.0 } },
        numSamplePlayerVoices, 36, 2, Baseline::samplePlayer);
}

void Piano (benchmark::State& state)
{
    instrumentBlock (
        state, [] { return new PianoSynth(); },
        { { PianoEngine::polyphony, 1.0 }, { PianoEngine::envelopeDecay, 1.0 } }, numSamplePlayerVoices, 36, 2,
        Baseline::samplePlayer);
}

void FMSynthesizer (benchmark::State& state)
{
    // "E.Piano Pad" held at full level: modulator, vibrato and waveshaper all at work.
    instrumentBlock (
        state, [] { return new DX10Synth(); }, { { DX10::decay, 1.0 } }, numSynthVoices, 36, 5, Baseline::sineBank);
}

void JX10Synthesizer (benchmark::State& state)
{
    // "Solid Backing": two oscillators a voice, a sustained level, noise.
    instrumentBlock (
        state, [] { return new JX10Synth(); }, { { JX10Engine::envSus, 1.0 } }, numSynthVoices, 36, 5,
        Baseline::sineBank);
}
} // namespace

BENCHMARK (PlainSamplePlayer);
BENCHMARK (ElectricPiano);
BENCHMARK (Piano);
BENCHMARK (PlainSineBank);
BENCHMARK (FMSynthesizer);
BENCHMARK (JX10Synthesizer);
