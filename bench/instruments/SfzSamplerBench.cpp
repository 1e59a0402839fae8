// Cost of the SFZ sampler, per 512-sample block at 44.1 kHz, through its own process call (the
// frame turned into MIDI, the synthesiser's voices rendering): 16 and 128 voices holding looped
// notes, struck again every 64 blocks. Counters: "cpu_s_per_audio_s" (CPU seconds per second of
// audio), "us_per_block" and "vsBaseline", the time per block as a ratio to a plain sample player
// with as many voices (double-precision position, linear interpolation of the same float
// sample, a loop, two gains; no envelope, MIDI or synthesiser: SfzBaselinePlayer), which runs
// first for each count; keep it when filtering.
//
// Also the loading of a bank of about 100 MB of 16-bit WAV files (parse and decode, as the module
// factory does on the message thread), as a ratio to reading the same files' bytes.
//
// Targets: 16 voices at most 0.010 and 128 voices at most 0.060 CPU seconds per second of audio;
// the 100 MB bank in at most 2 s.

#include "instruments/sfz/SFZSamplerSynth.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>

namespace
{
constexpr int sfzSampleRate = 44100;
constexpr int sfzBlockSize = 512;
constexpr int sfzRestrikeBlocks = 64;
constexpr int sampleFrames = 44100;

std::map<int, double>& baselines()
{
    static std::map<int, double> nanoseconds;
    return nanoseconds;
}

void reportSfzBlocks (benchmark::State& state, std::chrono::steady_clock::time_point start, int voices, bool isBaseline)
{
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    auto& base = baselines()[voices];
    if (isBaseline)
        base = base > 0.0 ? std::min (base, perBlock) : perBlock;
    if (base > 0.0)
        state.counters["vsBaseline"] = perBlock / base;

    state.counters["us_per_block"] = perBlock / 1000.0;
    const double audioSeconds = (double) state.iterations() * sfzBlockSize / sfzSampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** A folder for the benchmark's banks, removed when the program ends. */
struct BenchFolder
{
    BenchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("sfz-bench-", "", false))
    {
        folder.createDirectory();
    }

    ~BenchFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

const juce::File& benchFolder()
{
    static const BenchFolder made;
    return made.folder;
}

void writeSine (const juce::File& file, int frames, int channels, double hz, bool loop)
{
    juce::StringPairArray metadata;
    if (loop)
    {
        metadata.set ("NumSampleLoops", "1");
        metadata.set ("Loop0Start", juce::String (frames / 4));
        metadata.set ("Loop0End", juce::String (frames - 2));
    }

    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sfzSampleRate, (unsigned int) channels, 16, metadata, 0));
    stream.release();

    juce::AudioBuffer<float> samples (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.setSample (
                c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sfzSampleRate));
    writer->writeFromAudioSampleBuffer (samples, 0, frames);
}

/** The baseline: `voices` plain voices over the same sample. */
void SfzBaselinePlayer (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    std::vector<float> sample ((size_t) sampleFrames + 4);
    for (int i = 0; i < sampleFrames; ++i)
        sample[(size_t) i] =
            0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sfzSampleRate);

    const double loopStart = sampleFrames / 4, loopEnd = sampleFrames - 2;
    std::vector<double> positions ((size_t) voices, 0.0), ratios ((size_t) voices);
    for (int v = 0; v < voices; ++v)
        ratios[(size_t) v] = std::pow (2.0, (v % 32 - 16) / 12.0);

    std::vector<float> left (sfzBlockSize), right (sfzBlockSize);
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);

        for (int v = 0; v < voices; ++v)
        {
            double position = positions[(size_t) v];
            for (int i = 0; i < sfzBlockSize; ++i)
            {
                const int k = (int) position;
                const float a = (float) (position - k);
                const float x = sample[(size_t) k] * (1.0f - a) + sample[(size_t) k + 1] * a;
                left[(size_t) i] += 0.6f * x;
                right[(size_t) i] += 0.6f * x;
                position += ratios[(size_t) v];
                if (position > loopEnd + 1.0)
                    position -= loopEnd + 1.0 - loopStart;
            }
            positions[(size_t) v] = position;
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    reportSfzBlocks (state, start, voices, true);
}

/** The sampler with `voices` voices sounding: 16 notes of one region, or 32 notes of four. */
void SfzSampler (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int notes = std::min (voices, TarvexFrame::maxNotes);
    const int layers = voices / notes;

    const auto sampleFile = benchFolder().getChildFile ("sine.wav");
    if (! sampleFile.existsAsFile())
        writeSine (sampleFile, sampleFrames, 1, 440.0, true);

    juce::String text;
    for (int layer = 0; layer < layers; ++layer)
        text << "<region> sample=sine.wav pitch_keycenter=69 tune=" << layer * 5 << " ampeg_release=0.3\n";
    const auto bank = benchFolder().getChildFile ("bench" + juce::String (voices) + ".sfz");
    bank.replaceWithText (text);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::ReferenceCountedObjectPtr<SFZSamplerSynth> sampler (new SFZSamplerSynth (bank.getFullPathName()));
    sampler->load (formats);
    sampler->prepare (sfzSampleRate, sfzBlockSize);

    TarvexFrame frame;
    for (int k = 0; k < notes; ++k)
        frame.notes.push_back (TrackedNote::create (1, 45 + k, 100.0f));

    juce::AudioBuffer<float> buffer (2, sfzBlockSize);
    int block = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        const int age = 1 + block % sfzRestrikeBlocks;
        for (auto& note : frame.notes)
            note.frames = age;

        sampler->process (buffer, &frame);
        ++block;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportSfzBlocks (state, start, voices, false);
}

/** About 100 MB of stereo 16-bit WAV files in one bank. */
juce::File hundredMegabyteBank()
{
    const auto folder = benchFolder().getChildFile ("big");
    const auto bank = folder.getChildFile ("big.sfz");
    if (bank.existsAsFile())
        return bank;

    folder.createDirectory();
    constexpr int files = 25;
    constexpr int frames = 1000000; // 4 MB each
    juce::String text;
    for (int f = 0; f < files; ++f)
    {
        writeSine (folder.getChildFile ("s" + juce::String (f) + ".wav"), frames, 2, 110.0 * (1 + f % 7), true);
        text << "<region> sample=s" << f << ".wav key=" << 40 + f << "\n";
    }
    bank.replaceWithText (text);
    return bank;
}

double& rawReadSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

void ReadBankBytes (benchmark::State& state)
{
    const auto bank = hundredMegabyteBank();
    juce::int64 total = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (bank.getParentDirectory(), false, "*.wav"))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            total += (juce::int64) bytes.getSize();
            benchmark::DoNotOptimize (bytes.getData());
        }
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    rawReadSeconds() = elapsed.count() / (double) state.iterations();
    state.counters["s_per_load"] = rawReadSeconds();
    state.counters["MB"] = (double) total / (double) state.iterations() / 1.0e6;
}

void LoadHundredMegabyteBank (benchmark::State& state)
{
    const auto bank = hundredMegabyteBank();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        juce::ReferenceCountedObjectPtr<SFZSamplerSynth> sampler (new SFZSamplerSynth (bank.getFullPathName()));
        sampler->load (formats);
        if (! sampler->getErrors().isEmpty())
            state.SkipWithError (sampler->getErrors()[0].toRawUTF8());
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double perLoad = elapsed.count() / (double) state.iterations();
    state.counters["s_per_load"] = perLoad;
    if (rawReadSeconds() > 0.0)
        state.counters["vsBaseline"] = perLoad / rawReadSeconds();
}
} // namespace

BENCHMARK (SfzBaselinePlayer)->Arg (16)->Arg (128);
BENCHMARK (SfzSampler)->Arg (16)->Arg (128);
BENCHMARK (ReadBankBytes)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (LoadHundredMegabyteBank)->Iterations (3)->Unit (benchmark::kMillisecond);
