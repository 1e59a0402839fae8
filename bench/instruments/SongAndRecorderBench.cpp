// Cost of the recorder's render-thread write and of reading .tabfx files.
//
// BM_RecorderWrite: one 512-sample block at 48 kHz into a WavMuxer (float to 16 bits into its
// ready chunks; the message thread's chunk reserve runs between timed blocks). Counters:
// "us_per_block", "cpu_s_per_audio_s" and "vsBaseline", the ratio to the same conversion into one
// flat preallocated array (BM_RecorderWriteBaseline, run first; keep it when filtering).
// Target: at most 5 us per block, no allocation (the tests prove the latter).
//
// BM_TabFxRead: reading a 20 MB .tabfx file from memory (one track of 20,000 note events and a
// recorded audio block) into a song. Counters: "ms_per_file" and "vsBaseline", the ratio to
// copying the file's bytes into a memory block (BM_TabFxReadBaseline, run first).
// Target: at most 1 s per file.

#include "instruments/recorder/WavMuxer.h"
#include "instruments/song/TabFxFormat.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int recorderSampleRate = 48000;
constexpr int recorderBlockSize = 512;

double& songAndRecorderBaselineNs (int which)
{
    static double values[2] {};
    return values[which];
}

void reportSongAndRecorder (benchmark::State& state, double elapsedNs, int which, bool isBaseline, double unit,
                            const char* name)
{
    const double perIteration = elapsedNs / (double) state.iterations();
    auto& base = songAndRecorderBaselineNs (which);
    if (isBaseline)
        base = perIteration;
    if (base > 0.0)
        state.counters["vsBaseline"] = perIteration / base;
    state.counters[name] = perIteration / unit;
}

std::vector<float> block()
{
    std::vector<float> samples (recorderBlockSize);
    for (int i = 0; i < recorderBlockSize; ++i)
        samples[(size_t) i] = 0.8f * std::sin ((float) i * 0.03f);
    return samples;
}

void BM_RecorderWriteBaseline (benchmark::State& state)
{
    const auto samples = block();
    std::vector<int16_t> flat ((size_t) recorderSampleRate * 600);
    size_t position = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        if (position + recorderBlockSize > flat.size())
            position = 0;
        for (int i = 0; i < recorderBlockSize; ++i)
            flat[position + (size_t) i] =
                (int16_t) std::lrint (juce::jlimit (-1.0f, 1.0f, samples[(size_t) i]) * 32767.0f);
        position += recorderBlockSize;
        benchmark::DoNotOptimize (flat.data());
    }

    reportSongAndRecorder (state,
                           std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count(),
                           0, true, 1000.0, "us_per_block");
}

void BM_RecorderWrite (benchmark::State& state)
{
    const auto samples = block();
    const float* channels[] = { samples.data() };
    WavMuxer::Ptr muxer = new WavMuxer (recorderSampleRate);
    double elapsed = 0.0;
    int blocks = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        muxer->writeAudio (channels, 1, recorderBlockSize);
        elapsed += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();

        if (++blocks % 256 == 0)
        {
            state.PauseTiming();
            if (muxer->getNumSamplesWritten() > (juce::int64) recorderSampleRate * 600)
                muxer = new WavMuxer (recorderSampleRate);
            muxer->prepareAhead();
            state.ResumeTiming();
        }
    }

    reportSongAndRecorder (state, elapsed, 0, false, 1000.0, "us_per_block");
    state.counters["cpu_s_per_audio_s"] =
        elapsed * 1.0e-9 / ((double) state.iterations() * recorderBlockSize / recorderSampleRate);
}

juce::MemoryBlock twentyMegabyteFile()
{
    Song::Ptr song = new Song();
    Track::Ptr track = new Track();
    song->tracks.push_back (track);

    for (int i = 0; i < 20000; ++i)
    {
        auto event = std::make_unique<TrackEvent> (track->tuning);
        event->kind = EventKind::notes;
        event->time = i * 120;
        for (uint8_t s = 0; s < 4; ++s)
        {
            TabNote note;
            note.string = s;
            note.fret = (uint8_t) (i % 12);
            event->addNote (note);
        }
        track->addEvent (std::move (event));
    }

    track->audioData = std::make_unique<juce::MemoryBlock> ((size_t) 19 * 1024 * 1024, true);

    juce::MemoryBlock file;
    juce::MemoryOutputStream out (file, false);
    TabFxFormat().write (out, *song);
    out.flush();
    return file;
}

const juce::MemoryBlock& benchFile()
{
    static const auto file = twentyMegabyteFile();
    return file;
}

void BM_TabFxReadBaseline (benchmark::State& state)
{
    const auto& file = benchFile();
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        juce::MemoryInputStream in (file, false);
        juce::MemoryBlock copy;
        in.readIntoMemoryBlock (copy);
        benchmark::DoNotOptimize (copy.getData());
    }

    reportSongAndRecorder (state,
                           std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count(),
                           1, true, 1.0e6, "ms_per_file");
}

void BM_TabFxRead (benchmark::State& state)
{
    const auto& file = benchFile();
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        juce::MemoryInputStream in (file, false);
        juce::String error;
        const auto song = TabFxFormat().read (in, false, error);
        benchmark::DoNotOptimize (song.get());
    }

    reportSongAndRecorder (state,
                           std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count(),
                           1, false, 1.0e6, "ms_per_file");
    state.counters["file_mb"] = (double) benchFile().getSize() / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (BM_RecorderWriteBaseline);
BENCHMARK (BM_RecorderWrite);
BENCHMARK (BM_TabFxReadBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TabFxRead)->Unit (benchmark::kMillisecond);
