// Cost of each built-in MIDI machine and tool per 512-sample block at 48 kHz with six notes: a
// performance of 64 blocks in which the notes restart every few blocks, bend a little, and the
// controllers 64, 4 and 0 and a pitch wheel come by, played round and round. Counters:
// "us_per_block" (wall time of one process call), "cpu_s_per_audio_s" (CPU seconds per second of
// audio) and "vsBase", the time per block as a ratio to the machine base's own processing
// (MidiProcessor: frame data copied, note events delivered to handlers that do nothing), which
// runs first; keep it when filtering.
//
// Target: every machine at most 10 us per block.

#include "midimachines/ArpeggiatorProcessor.h"
#include "midimachines/BassMidiProcessor.h"
#include "midimachines/BasslineMidiProcessor.h"
#include "midimachines/ChordWheelProcessor.h"
#include "midimachines/FrequencyResponseProcessor.h"
#include "midimachines/MidiMonitorProcessor.h"
#include "midimachines/OscilloscopeProcessor.h"
#include "midimachines/PianoKeysProcessor.h"
#include "midimachines/PolyTuneProcessor.h"
#include "midimachines/SustainMidiProcessor.h"
#include "midimachines/TransposeMidiProcessor.h"
#include "midimachines/WaveformProcessor.h"

#include "support/MachinePerformance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr int sampleRate = 48000;
constexpr int blockSize = 512;
constexpr int performanceBlocks = 64;

double& baseNanosecondsPerBlock()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

std::vector<TarvexFrame> makePerformance()
{
    std::vector<TarvexFrame> frames ((size_t) performanceBlocks);

    for (int block = 0; block < performanceBlocks; ++block)
    {
        auto& frame = frames[(size_t) block];
        fixtures::performBlock (block, frame);
        frame.frameDuration = 1000.0f * blockSize / sampleRate;
    }

    return frames;
}

void machineBlock (benchmark::State& state, std::function<MidiProcessor*()> make, bool isBase)
{
    MidiProcessor::Ptr machine (make());
    machine->prepare (sampleRate, blockSize);

    auto performance = makePerformance();
    juce::AudioBuffer<float> audio (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            audio.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + 100 * c)));

    size_t block = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        machine->process (audio, &performance[block]);
        block = (block + 1) % performance.size();
        benchmark::DoNotOptimize (machine->outputFrame.notes.data());
        benchmark::ClobberMemory();
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    // With repetitions the yardstick is the base's fastest run: the ratios err against the machines.
    if (isBase)
    {
        auto& base = baseNanosecondsPerBlock();
        base = base > 0.0 ? std::min (base, perBlock) : perBlock;
    }
    if (baseNanosecondsPerBlock() > 0.0)
        state.counters["vsBase"] = perBlock / baseNanosecondsPerBlock();

    state.counters["us_per_block"] = perBlock / 1000.0;
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

MidiProcessor* fastArpeggiator()
{
    // Six steps at the fastest tempo: a step fires every few blocks.
    auto* arpeggiator = new ArpeggiatorProcessor();
    arpeggiator->setParameter (ArpeggiatorProcessor::stepsParameter, 1.0);
    arpeggiator->setParameter (ArpeggiatorProcessor::tempoParameter, 1.0);
    return arpeggiator;
}
} // namespace

BENCHMARK_CAPTURE (
    machineBlock, MachineBase, [] { return new MidiProcessor (EditorKind::parameters); }, true);
BENCHMARK_CAPTURE (
    machineBlock, Bassline, [] { return new BasslineMidiProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, BasslineOnly, [] { return new BassMidiProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, Transposer, [] { return new TransposeMidiProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, Sustain, [] { return new SustainMidiProcessor(); }, false);
BENCHMARK_CAPTURE (machineBlock, Arpeggiator, fastArpeggiator, false);
BENCHMARK_CAPTURE (
    machineBlock, MidiMonitor, [] { return new MidiMonitorProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, Waveform, [] { return new WaveformProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, Keyboard, [] { return new PianoKeysProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, ChordWheel, [] { return new ChordWheelProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, PolyTuner, [] { return new PolyTuneProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, Oscilloscope, [] { return new OscilloscopeProcessor(); }, false);
BENCHMARK_CAPTURE (
    machineBlock, FrequencyResponse, [] { return new FrequencyResponseProcessor(); }, false);
