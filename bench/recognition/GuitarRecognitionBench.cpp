// The guitar recognisers' cost per second of audio: a loop of the tests' synthetic plucked strings
// (an open E chord of six strings, a triad and a legato line of single notes) fed block by
// block to the polyphonic and to the monophonic recogniser at 44.1 and 48 kHz. Every 256-sample
// block completes one analysis frame.

#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"
#include "support/PluckedString.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr int polyphonic = 0;
constexpr int monophonic = 1;

/** Four seconds: an open E chord, a triad and a legato line, each damped before the next. */
std::vector<float> makeLoop (int rate)
{
    const auto at = [rate] (double seconds) { return fixtures::samplesOf (seconds, rate); };
    fixtures::PluckedLine line ((double) rate);

    for (const double pitch : { 40.0, 47.0, 52.0, 56.0, 59.0, 64.0 })
        line.add ({ pitch, at (0.05), at (1.25), -20.0 });
    for (const double pitch : { 48.0, 52.0, 55.0 })
        line.add ({ pitch, at (1.4), at (2.2), -18.0 });
    line.addLegato ({ 52.0, 55.0, 57.0, 59.0, 60.0, 62.0, 64.0, 67.0 }, at (2.3), at (0.2), -12.0);

    return line.render (at (4.0));
}

RecognitionProcessor::Ptr makeRecogniser (int kind, int rate)
{
    if (kind == polyphonic)
    {
        GuitarRecognitionProcessor7::Ptr poly (new GuitarRecognitionProcessor7 (Tuning::guitar()));
        poly->prepare (rate);
        return poly.get();
    }

    GuitarMonoRecognitionProcessor::Ptr mono (new GuitarMonoRecognitionProcessor());
    mono->prepare (rate);
    return mono.get();
}

void guitarRecognition (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    const int rate = (int) state.range (1);
    state.SetLabel (kind == polyphonic ? "polyphonic" : "monophonic");

    const auto recogniser = makeRecogniser (kind, rate);
    const auto signal = makeLoop (rate);
    TarvexFrame frame;

    size_t position = 0;
    int64_t samples = 0;
    for (auto _ : state)
    {
        if (position + blockSize > signal.size())
            position = 0;

        benchmark::DoNotOptimize (recogniser->process (signal.data() + position, blockSize, 0, frame));
        position += blockSize;
        samples += blockSize;
    }

    // CPU seconds spent per second of audio recognised.
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (guitarRecognition)
    ->Args ({ polyphonic, 44100 })
    ->Args ({ polyphonic, 48000 })
    ->Args ({ monophonic, 44100 })
    ->Args ({ monophonic, 48000 });
