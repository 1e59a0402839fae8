// Cost of the harmonic equaliser ("Duzu Razedava ZA") at 48 kHz in blocks of 512 samples of a bass
// tone (E1 with eight harmonics and a little noise), with program "Pluck": eight bands cut, the
// other 94 at gain 1.
//  - JuceBiquads (yardstick, runs first; keep it when filtering): 102 juce::dsp::IIR peak filters
//    in series, single precision, eight of them cutting, coefficients fixed;
//  - SeriesReference (yardstick): the bank as written out directly, every one of the 102 double
//    precision sections on the sample's chain, each band's coefficients (a tangent each) worked out
//    every 16 samples;
//  - BandBank: EQXBandBank, the effect's bank, with the same eight bands named;
//  - BandBankEveryBand: the bank's worst case, all 102 bands named away from gain 1;
//  - DeepEQEffect: the whole effect through the rack's process call, the module hearing a frame
//    with the E1 note every block.
// Counters: "cpu_s_per_audio_s" (CPU seconds per second of audio), "vsJuce" and "vsSeries", the
// time per block as a ratio to the yardsticks' fastest runs.
// Target: DeepEQEffect at most 0.030 CPU seconds per second of 48 kHz audio.
//
// LoadModules: 20 module files (copies of the built-in module built as a library) loaded as the
// catalogue loads them (checks, open, entry points, effect, names, "Construct") and destroyed
// again; "ms_per_20" per round and "vsDlopen", the ratio to opening, looking up the 21 entries of
// and closing the same files with the bare loader (BareDlopen, the yardstick, runs first).
// Target: at most 100 ms for 20 modules.

#include "effects/native/DeepEQEffect.h"
#include "effects/native/EQXBandBank.h"
#include "effects/native/NativeModuleLoader.h"
#include "model/TarvexFrame.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <functional>
#include <map>

namespace
{
constexpr int equaliserSampleRate = 48000;
constexpr int equaliserBlockSize = 512;
constexpr int equaliserSignalBlocks = equaliserSampleRate / equaliserBlockSize;
constexpr double e1 = 41.20344461410875;
constexpr float pluckGain = 0.25118864f; // -24 dB as an amplitude factor: 10^(-24/40)

std::map<std::string, double>& equaliserYardsticks()
{
    static std::map<std::string, double> nanoseconds;
    return nanoseconds;
}

std::vector<float> makeEqualiserSignal()
{
    std::vector<float> samples ((size_t) (equaliserSignalBlocks * equaliserBlockSize));
    juce::Random random (1);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = (double) i / equaliserSampleRate;
        double x = 0.0;
        for (int h = 1; h <= 8; ++h)
            x += std::sin (2.0 * juce::MathConstants<double>::pi * e1 * h * t) / h;
        samples[i] = (float) (0.25 * x) + 0.001f * (random.nextFloat() - 0.5f);
    }
    return samples;
}

/** The bands E1's eight harmonics fall on. */
std::vector<int> harmonicBands (const EQXBandBank& bank)
{
    std::vector<int> bands;
    for (int h = 1; h <= 8; ++h)
        bands.push_back (bank.findNearestBand ((float) (h * e1)));
    return bands;
}

/** Times blocks of `run` over the signal and reports the counters against the yardsticks. */
void timeEqualiserBlocks (benchmark::State& state, const std::function<void (float*, int)>& run, const char* yardstick)
{
    auto signal = makeEqualiserSignal();
    std::vector<float> block ((size_t) equaliserBlockSize);
    size_t position = 0;

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        std::copy_n (signal.begin() + (long) position, equaliserBlockSize, block.begin());
        run (block.data(), equaliserBlockSize);
        position = (position + equaliserBlockSize) % signal.size();
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    state.counters["cpu_s_per_audio_s"] = perBlock * 1.0e-9 * equaliserSampleRate / equaliserBlockSize;

    if (yardstick != nullptr)
    {
        auto& best = equaliserYardsticks()[yardstick];
        best = best > 0.0 ? std::min (best, perBlock) : perBlock;
    }

    for (const auto& [name, nanoseconds] : equaliserYardsticks())
        if (nanoseconds > 0.0)
            state.counters[name == "juce" ? "vsJuce" : "vsSeries"] = perBlock / nanoseconds;
}

//==============================================================================
void JuceBiquads (benchmark::State& state)
{
    EQXBandBank bank;
    const auto cut = harmonicBands (bank);
    std::vector<juce::dsp::IIR::Filter<float>> filters ((size_t) EQXBandBank::numBands);

    for (int j = 0; j < EQXBandBank::numBands; ++j)
    {
        const bool cutting = std::find (cut.begin(), cut.end(), j) != cut.end();
        const float q = 10000.0f / (float) (j + 200);
        filters[(size_t) j].coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
            equaliserSampleRate, bank.getCentre (j), q, cutting ? pluckGain * pluckGain : 1.0f);
    }

    timeEqualiserBlocks (
        state,
        [&] (float* samples, int n) {
            for (auto& filter : filters)
                for (int i = 0; i < n; ++i)
                    samples[i] = filter.processSample (samples[i]);
        },
        "juce");
}

/** The bank as written out directly: every section on the chain, coefficients every 16 samples. */
class SeriesBank
{
public:
    explicit SeriesBank (const EQXBandBank& bank)
    {
        for (int j = 0; j < EQXBandBank::numBands; ++j)
            centre[(size_t) j] = bank.getCentre (j);
        targets.fill (1.0f);
        smoothed.fill (1.0f);
        for (const int band : harmonicBands (bank))
            targets[(size_t) band] = pluckGain, named[(size_t) band] = true;
    }

    void process (float* samples, int n, double c)
    {
        for (int i = 0; i < n; ++i)
        {
            if (i % 16 == 0)
                for (size_t j = 0; j < (size_t) EQXBandBank::numBands; ++j)
                {
                    const double b = named[j] ? 1.0 - c : 0.01;
                    smoothed[j] = (float) ((1.0 - b) * smoothed[j] + b * targets[j]);
                    const double A = smoothed[j];
                    const double k = 1.0 / ((double) (10000.0f / (float) (j + 200)) * A);
                    const double g = std::tan (juce::MathConstants<double>::pi * centre[j] / equaliserSampleRate);
                    s[j].a1 = 1.0 / (1.0 + g * (g + k));
                    s[j].a2 = s[j].a1 * g;
                    s[j].a3 = s[j].a2 * g;
                    s[j].m1 = k * (A * A - 1.0);
                }

            double x = samples[i];
            for (auto& q : s)
            {
                const double u3 = x - q.ic2;
                const double u1 = q.a1 * q.ic1 + q.a2 * u3;
                const double u2 = q.ic2 + q.a2 * q.ic1 + q.a3 * u3;
                q.ic1 = 2.0 * u1 - q.ic1;
                q.ic2 = 2.0 * u2 - q.ic2;
                x = x + q.m1 * u1;
            }
            samples[i] = (float) x;
        }
    }

private:
    struct Section
    {
        double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, m1 = 0;
    };
    std::array<Section, EQXBandBank::numBands> s {};
    std::array<float, EQXBandBank::numBands> centre {}, targets {}, smoothed {};
    std::array<bool, EQXBandBank::numBands> named {};
};

void SeriesReference (benchmark::State& state)
{
    SeriesBank series ((EQXBandBank()));
    const double c = ScriptedEQXEffect::smoothingCoefficient (0, equaliserSampleRate);
    timeEqualiserBlocks (
        state, [&] (float* samples, int n) { series.process (samples, n, c); }, "series");
}

void BandBank (benchmark::State& state)
{
    EQXBandBank bank;
    bank.setSampleRate (equaliserSampleRate);
    const auto bands = harmonicBands (bank);
    const double c = ScriptedEQXEffect::smoothingCoefficient (0, equaliserSampleRate);

    timeEqualiserBlocks (
        state,
        [&] (float* samples, int n) {
            bank.clearTargets();
            for (const int band : bands)
                bank.setTarget (band, pluckGain);
            bank.process (samples, n, c);
        },
        nullptr);
}

/** The worst case: every band named (many notes), each away from gain 1, all on the chain. */
void BandBankEveryBand (benchmark::State& state)
{
    EQXBandBank bank;
    bank.setSampleRate (equaliserSampleRate);
    const double c = ScriptedEQXEffect::smoothingCoefficient (0, equaliserSampleRate);

    timeEqualiserBlocks (
        state,
        [&] (float* samples, int n) {
            bank.clearTargets();
            for (int band = 0; band < EQXBandBank::numBands; ++band)
                bank.setTarget (band, band % 2 == 0 ? 1.4f : 0.7f);
            bank.process (samples, n, c);
        },
        nullptr);
}

void DeepEQ (benchmark::State& state)
{
    juce::ReferenceCountedObjectPtr<DeepEQEffect> effect (new DeepEQEffect (ScriptedEffect::bassInstrumentMode));
    effect->prepare (equaliserSampleRate, equaliserBlockSize);
    effect->setCurrentProgram (DeepEQModule::pluck);

    TarvexFrame frame;
    auto note = TrackedNote::create (1, 28, 80.0f);
    for (int h = 0; h < TrackedNote::numHarmonics; ++h)
        note.harmonics[(size_t) h].amplitude = 1.0f / (float) (h + 1);
    frame.notes.push_back (note);

    juce::AudioBuffer<float> buffer (2, equaliserBlockSize);

    timeEqualiserBlocks (
        state,
        [&] (float* samples, int n) {
            buffer.copyFrom (0, 0, samples, n);
            buffer.copyFrom (1, 0, samples, n);
            effect->processWrapper (buffer, buffer, 0, equaliserSampleRate, &frame);
            std::copy_n (buffer.getReadPointer (0), n, samples);
        },
        nullptr);
}

BENCHMARK (JuceBiquads)->Unit (benchmark::kMicrosecond);
BENCHMARK (SeriesReference)->Unit (benchmark::kMicrosecond);
BENCHMARK (BandBank)->Unit (benchmark::kMicrosecond);
BENCHMARK (BandBankEveryBand)->Unit (benchmark::kMicrosecond);
BENCHMARK (DeepEQ)->Unit (benchmark::kMicrosecond);

//==============================================================================
#ifdef PELVANORE_TEST_MODULES_DIR
constexpr int modulesPerRound = 20;

/** Twenty copies of the module library under different names in a fresh folder. */
class ModuleCopies
{
public:
    ModuleCopies()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("pelvanore-bench-modules-", "", false))
    {
        folder.createDirectory();
        const juce::File module (juce::String (PELVANORE_TEST_MODULES_DIR) + "/DuzuRazedava.so");

        for (int i = 0; i < modulesPerRound; ++i)
        {
            files.add (folder.getChildFile ("Module" + juce::String (i) + ".so"));
            module.copyFileTo (files.getReference (i));
        }
    }

    ~ModuleCopies() { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<juce::File> files;
};

double& bareMilliseconds()
{
    static double milliseconds = 0.0;
    return milliseconds;
}

void reportRound (benchmark::State& state, double totalMs)
{
    const double perRound = totalMs / (double) state.iterations();
    state.counters["ms_per_20"] = perRound;
    if (bareMilliseconds() > 0.0)
        state.counters["vsDlopen"] = perRound / bareMilliseconds();
}

void BareDlopen (benchmark::State& state)
{
    ModuleCopies copies;
    double total = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& file : copies.files)
        {
            void* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            for (const auto* name : nativeEntryNames)
                benchmark::DoNotOptimize (dlsym (handle, name));
            dlclose (handle);
        }
        total += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    const double perRound = total / (double) state.iterations();
    bareMilliseconds() = bareMilliseconds() > 0.0 ? std::min (bareMilliseconds(), perRound) : perRound;
    state.counters["ms_per_20"] = perRound;
}

void LoadModules (benchmark::State& state)
{
    ModuleCopies copies;
    double total = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& file : copies.files)
        {
            juce::String error;
            auto effect = loadNativeEffectModule (ScriptedEffect::bassInstrumentMode, file, error);
            juce::PluginDescription description;
            if (effect != nullptr)
                effect->fillPluginDescription (description);
            benchmark::DoNotOptimize (description);
        }
        total += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    reportRound (state, total);
}

BENCHMARK (BareDlopen)->Unit (benchmark::kMillisecond);
BENCHMARK (LoadModules)->Unit (benchmark::kMillisecond);
#endif
} // namespace
