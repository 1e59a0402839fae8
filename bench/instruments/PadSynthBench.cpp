// Cost of the pad synthesizer: six held voices (sampler, drive, sweeping ladder) per 512-sample
// block at 44.1 kHz through the instrument's own process call, and the generation of its sample
// bank (62 pitches, one 262,144-point inverse FFT each).
//
// Counters: "cpu_s_per_audio_s" (CPU seconds per second of audio) and "vsBaseline", the time per
// block as a ratio to six plain stereo sample readers of the same 16-bit pad waveforms (two read
// heads each, linear interpolation, summed; no envelope or filters), which runs first; keep it
// when filtering. The generation reports "s_per_bank" and "vsFftw", its time as a ratio to the
// 62 inverse real transforms alone done by FFTW (single precision, FFTW_ESTIMATE plans).
//
// Targets: six voices at most 0.060 CPU seconds per second of audio (60 ms); a bank within 3 s.

#include "instruments/pad/Nimbrello2Synth.h"
#include "instruments/samples/MonoSound.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr int padSampleRate = 44100;
constexpr int padBlockSize = 512;
constexpr int numPadVoices = 6;
constexpr int pitches[numPadVoices] = { 33, 40, 45, 52, 57, 64 };

const PadSampleBank::Ptr& sharedBank()
{
    static const PadSampleBank::Ptr bank = PadBankGenerator::generateBank();
    return bank;
}

double& padBaselineNanosecondsPerBlock()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

double& fftwSecondsPerBank()
{
    static double seconds = 0.0;
    return seconds;
}

void reportBlocks (benchmark::State& state, std::chrono::steady_clock::time_point start, bool isBaseline)
{
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    if (isBaseline)
    {
        auto& base = padBaselineNanosecondsPerBlock();
        base = base > 0.0 ? std::min (base, perBlock) : perBlock;
    }
    if (padBaselineNanosecondsPerBlock() > 0.0)
        state.counters["vsBaseline"] = perBlock / padBaselineNanosecondsPerBlock();

    const double audioSeconds = (double) state.iterations() * padBlockSize / padSampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The baseline: six voices, each two read heads over its pitch's waveform, summed to stereo. */
void PlainPadReaders (benchmark::State& state)
{
    const auto& bank = sharedBank();
    const int16_t* tables[numPadVoices];
    double heads[numPadVoices][2];
    double increments[numPadVoices];
    const int length = PadSampleBank::fftSize;

    for (int v = 0; v < numPadVoices; ++v)
    {
        tables[v] = bank->findSound (pitches[v], 100)->getInt16Data();
        heads[v][0] = 0.0;
        heads[v][1] = length / 2;
        increments[v] = 1.0001;
    }

    juce::AudioBuffer<float> out (2, padBlockSize);
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        out.clear();
        for (int v = 0; v < numPadVoices; ++v)
        {
            for (int c = 0; c < 2; ++c)
            {
                auto* x = out.getWritePointer (c);
                double head = heads[v][c];
                for (int i = 0; i < padBlockSize; ++i)
                {
                    const int k = (int) head;
                    const int next = k + 1 < length ? k + 1 : 0;
                    const double frac = head - k;
                    x[i] += (float) ((tables[v][k] + (tables[v][next] - tables[v][k]) * frac) / 32700.0);
                    head += increments[v];
                    if (head >= length)
                        head -= length;
                }
                heads[v][c] = head;
            }
        }
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    reportBlocks (state, start, true);
}

void NimbrelloSixVoices (benchmark::State& state)
{
    Nimbrello2Synth synth;
    synth.setSampleBank (Nimbrello2Synth::padBankId, sharedBank().get());
    synth.prepare (padSampleRate, padBlockSize);

    TarvexFrame frame;
    frame.frameDuration = 1000.0f * padBlockSize / padSampleRate;
    for (const auto pitch : pitches)
        frame.notes.push_back (TrackedNote::create (1, pitch, 100.0f));

    juce::AudioBuffer<float> out (2, padBlockSize);
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        out.clear();
        synth.process (out, &frame);
        for (auto& note : frame.notes)
            note.updateLevel (note.currentPitch(), note.levelHistory.latest(), frame.frameDuration);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    reportBlocks (state, start, false);
}

/** The yardstick of the generation: 62 inverse real FFTs of 262,144 points by FFTW. */
void FftwInverseTransforms (benchmark::State& state)
{
    const int n = PadSampleBank::fftSize;
    auto* in = fftwf_alloc_complex ((size_t) n / 2 + 1);
    auto* out = fftwf_alloc_real ((size_t) n);
    auto plan = fftwf_plan_dft_c2r_1d (n, in, out, FFTW_ESTIMATE);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < PadBankGenerator::numPitches; ++p)
        {
            for (int k = 0; k <= n / 2; ++k)
            {
                in[k][0] = std::cos ((float) k);
                in[k][1] = std::sin ((float) k);
            }
            fftwf_execute (plan);
            benchmark::DoNotOptimize (out[0]);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        auto& best = fftwSecondsPerBank();
        best = best > 0.0 ? std::min (best, elapsed.count()) : elapsed.count();
    }

    fftwf_destroy_plan (plan);
    fftwf_free (out);
    fftwf_free (in);
    state.counters["s_per_bank"] = fftwSecondsPerBank();
}

void PadBankGeneration (benchmark::State& state)
{
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto bank = PadBankGenerator::generateBank();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize (bank.get());
        seconds += elapsed.count();
    }

    state.counters["s_per_bank"] = seconds / (double) state.iterations();
    if (fftwSecondsPerBank() > 0.0)
        state.counters["vsFftw"] = seconds / (double) state.iterations() / fftwSecondsPerBank();
}
} // namespace

BENCHMARK (PlainPadReaders)->Unit (benchmark::kMicrosecond);
BENCHMARK (NimbrelloSixVoices)->Unit (benchmark::kMicrosecond);
BENCHMARK (FftwInverseTransforms)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (PadBankGeneration)->Unit (benchmark::kMillisecond)->Iterations (2);
