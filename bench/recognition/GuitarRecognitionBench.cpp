// The guitar recognisers' cost per second of audio: a loop of synthetic plucked strings (an open
// E chord of six strings, a triad and a legato line of single notes, with rests) fed block by
// block to the polyphonic and to the monophonic recogniser at 44.1 and 48 kHz. Every 256-sample
// block completes one analysis frame.

#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 256;
constexpr int polyphonic = 0;
constexpr int monophonic = 1;

/** One plucked string: decaying harmonics with a short noise burst at the start. */
void addString (std::vector<float>& signal, int rate, double seconds, double length, double pitch, unsigned seed)
{
    const double f0 = 6.875 * std::pow (2.0, (pitch + 3.0) / 12.0);
    const auto start = (size_t) (seconds * rate);
    const auto count = std::min ((size_t) (length * rate), signal.size() - start);
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i / rate;
        double value = 0.0;
        for (int k = 1; k <= 10 && k * f0 < 0.45 * rate; ++k)
            value += std::sin (2.0 * M_PI * k * f0 * t) * std::exp (-t * (1.0 + 0.4 * k)) / k;
        value += noise (random) * 0.2 * std::exp (-t / 0.006);
        signal[start + i] += (float) (0.05 * value);
    }
}

std::vector<float> makeLoop (int rate)
{
    std::vector<float> signal ((size_t) (4 * rate), 0.0f);
    unsigned seed = 1;

    for (const double pitch : { 40.0, 47.0, 52.0, 56.0, 59.0, 64.0 })
        addString (signal, rate, 0.05, 1.2, pitch, seed++);
    for (const double pitch : { 48.0, 52.0, 55.0 })
        addString (signal, rate, 1.4, 0.8, pitch, seed++);

    double start = 2.3;
    for (const double pitch : { 52.0, 55.0, 57.0, 59.0, 60.0, 62.0, 64.0, 67.0 })
    {
        addString (signal, rate, start, 0.2, pitch, seed++);
        start += 0.2;
    }
    return signal;
}

RecognitionProcessor::Ptr makeRecogniser (int kind, int rate)
{
    if (kind == polyphonic)
    {
        GuitarRecognitionProcessor7::Ptr poly (new GuitarRecognitionProcessor7 (rate, Tuning::guitar()));
        poly->prepareForSampleRate (rate);
        return poly.get();
    }

    GuitarMonoRecognitionProcessor::Ptr mono (new GuitarMonoRecognitionProcessor (rate));
    mono->prepareForSampleRate (rate);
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
    state.counters["cpu_s_per_audio_s"] = benchmark::Counter ((double) samples / rate,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (guitarRecognition)
    ->Args ({ polyphonic, 44100 })
    ->Args ({ polyphonic, 48000 })
    ->Args ({ monophonic, 44100 })
    ->Args ({ monophonic, 48000 });
