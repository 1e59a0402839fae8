// The bass recogniser's cost and latency.
//
// bassRecogniserProcess: CPU time of the recogniser per second of audio (counter
// cpu_per_audio_second: CPU seconds spent per second of audio, 0.05 being 5 % of one core). The
// recogniser is fed one hop at a time, as the player feeds it, with a looping line of plucked
// bass notes over quiet noise, so every call runs one whole analysis frame with notes sounding,
// starting and ending.
//
// bassNoteOnLatency/rate/block: the synthetic single-note matrix of the accuracy tests at one
// rate and host block size (every pitch from 28 to 67, at -20, -13 and -6 dBFS in turn) through
// a player as a host feeds it. Counters: the median and worst latency in ms from the pluck to the
// note-on and from the damp to the note-off, counted in samples and including the wait for the
// end of the host block; "misses" counts the cases that did not give exactly one note at the
// right pitch. One iteration: the figures are exact, not timed.

#include "recognition/BassRecognitionProcessor7.h"
#include "support/PluckMatrix.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr double lineSeconds = 4.0;
constexpr double noteSeconds = 0.25;
constexpr double noiseDb = -60.0;

std::vector<float> loopedLine (int sampleRate)
{
    fixtures::PluckedLine line ((double) sampleRate);
    line.addLegato ({ 28, 35, 40, 43, 45, 43, 40, 38, 33, 37, 40, 45, 52, 57, 55, 50 },
                    fixtures::samplesOf (0.05, sampleRate), fixtures::samplesOf (noteSeconds, sampleRate), -12.0);

    auto signal = line.render (fixtures::samplesOf (lineSeconds, sampleRate));
    const auto noise = fixtures::whiteNoise ((int64_t) signal.size(), noiseDb);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += noise[i];
    return signal;
}

void bassRecogniserProcess (benchmark::State& state)
{
    const int sampleRate = (int) state.range (0);
    const auto signal = loopedLine (sampleRate);

    BassRecognitionProcessor7::Ptr recogniser (new BassRecognitionProcessor7());
    recogniser->prepare (sampleRate);
    TarvexFrame frame;

    size_t position = 0;
    int64_t samples = 0;

    for (auto _ : state)
    {
        const auto hop = (size_t) recogniser->getSamplesUntilFrame();
        if (position + hop > signal.size())
            position = 0;

        benchmark::DoNotOptimize (recogniser->process (signal.data() + position, (int) hop, 0, frame));
        position += hop;
        samples += (int64_t) hop;
    }

    const double audioSeconds = (double) samples / sampleRate;
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frame_ms"] = 1000.0 * (double) recogniser->getShortSpectrumProcessor()->hopSize / sampleRate;
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[(size_t) std::min<double> ((double) values.size() - 1.0, fraction * (double) values.size())];
}

void bassNoteOnLatency (benchmark::State& state)
{
    const int sampleRate = (int) state.range (0);
    const int block = (int) state.range (1);
    std::vector<double> noteOnMs, noteOffMs;
    int misses = 0, cases = 0;

    for (auto _ : state)
    {
        noteOnMs.clear();
        noteOffMs.clear();
        misses = cases = 0;

        for (int pitch = 28; pitch <= 67; ++pitch)
        {
            const auto outcome = fixtures::runPluck ({ sampleRate, block, pitch, -20.0 + 7.0 * (double) (pitch % 3) });
            ++cases;

            const auto on = outcome.noteOnLatency (pitch);
            const auto off = outcome.noteOffLatency (pitch);
            if (on < 0 || off < 0 || outcome.countEvents (true) != 1 || outcome.countEvents (false) != 1)
                ++misses;

            if (on >= 0)
                noteOnMs.push_back (1000.0 * (double) on / sampleRate);
            if (off >= 0)
                noteOffMs.push_back (1000.0 * (double) off / sampleRate);
        }
    }

    state.counters["cases"] = cases;
    state.counters["misses"] = misses;
    state.counters["note_on_median_ms"] = percentile (noteOnMs, 0.5);
    state.counters["note_on_worst_ms"] = noteOnMs.empty() ? 0.0 : *std::max_element (noteOnMs.begin(), noteOnMs.end());
    state.counters["note_off_median_ms"] = percentile (noteOffMs, 0.5);
    state.counters["note_off_worst_ms"] =
        noteOffMs.empty() ? 0.0 : *std::max_element (noteOffMs.begin(), noteOffMs.end());
}
} // namespace

BENCHMARK (bassRecogniserProcess)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (bassNoteOnLatency)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 128, 256, 512, 1024 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
