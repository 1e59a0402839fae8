// Cost of the amps and overdrive pedals per 512-sample block at 48 kHz on the example recording (examples/
// bass-line.flac, resampled to 48 kHz, played round and round) through the effect as the rack
// runs it (gains, chain, channel copy), stereo:
//  - JuceShaper (the yardstick, runs first; keep it when filtering): the same frame around a plain
//    waveshaper, from JUCE: a second-order 60 Hz high-pass, std::tanh through
//    juce::dsp::WaveShaper and a third-order filter with the tone stack's coefficients;
//  - VornAmp, TubeAmp, SolidStateAmp: the effects at their default program ("Clean"), without
//    and (the ...X2 cases) with oversampling;
//  - VD1Overdrive, VS9Screamer: the pedals at their defaults (Drive and Tone 0.5, oversampling
//    x2), and at full Drive (the ...FullDrive cases).
// Counters: "cpu_s_per_audio_s" (CPU seconds per second of audio), "us_per_block", "vsJuce"
// (time per block over the yardstick's fastest run) and, for the circuit stages,
// "newton_per_sample" (mean Newton iterations per sample over everything the run processed).
//
// Targets: "Tube Amp" at most 0.030 CPU seconds per second of audio (0.060 with oversampling),
// "Solid State Amp" at most 0.030, "Vorn Amp" at most 0.003; at most 3 Newton iterations per
// sample on the recording; each pedal at most 0.020 with its default oversampling.

#include "effects/AmpEffect.h"
#include "effects/SD1Effect.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int driveSampleRate = 48000;
constexpr int driveBlockSize = 512;

double& yardstickNanosecondsPerBlock()
{
    static double nanoseconds = 0.0;
    return nanoseconds;
}

/** The example recording at 48 kHz (a second of a 110 Hz tone should it be missing). */
const std::vector<float>& recording()
{
    static const std::vector<float> samples = [] {
        const auto file =
            juce::File (__FILE__).getParentDirectory().getParentDirectory().getSiblingFile ("examples/bass-line.flac");
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        std::vector<float> result;

        if (reader == nullptr || reader->lengthInSamples <= 0)
        {
            for (int i = 0; i < driveSampleRate; ++i)
                result.push_back (0.25f
                                  * std::sin (2.0f * juce::MathConstants<float>::pi * 110.0f * i / driveSampleRate));
            return result;
        }

        juce::AudioBuffer<float> file44 (1, (int) reader->lengthInSamples);
        reader->read (&file44, 0, (int) reader->lengthInSamples, 0, true, false);

        const double ratio = reader->sampleRate / driveSampleRate;
        result.resize ((size_t) ((double) file44.getNumSamples() / ratio) - 4);
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, file44.getReadPointer (0), result.data(), (int) result.size());
        result.resize (result.size() / driveBlockSize * driveBlockSize);
        return result;
    }();
    return samples;
}

/** Times stereo blocks of `run` over the recording and reports the counters. */
void timeDriveBlocks (benchmark::State& state, const std::function<void (juce::AudioBuffer<float>&)>& run,
                      bool isYardstick)
{
    const auto& signal = recording();
    juce::AudioBuffer<float> block (2, driveBlockSize);
    size_t position = 0;

    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, signal.data() + position, driveBlockSize);
        run (block);
        position = (position + driveBlockSize) % signal.size();
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double perBlock = elapsed.count() / (double) state.iterations();

    if (isYardstick)
    {
        auto& yardstick = yardstickNanosecondsPerBlock();
        yardstick = yardstick > 0.0 ? std::min (yardstick, perBlock) : perBlock;
    }
    if (yardstickNanosecondsPerBlock() > 0.0)
        state.counters["vsJuce"] = perBlock / yardstickNanosecondsPerBlock();

    state.counters["us_per_block"] = perBlock / 1000.0;
    const double audioSeconds = (double) state.iterations() * driveBlockSize / driveSampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void JuceShaper (benchmark::State& state)
{
    const juce::dsp::ProcessSpec spec { (double) driveSampleRate, (juce::uint32) driveBlockSize, 1 };

    juce::dsp::IIR::Filter<float> highPass (juce::dsp::IIR::Coefficients<float>::makeHighPass (driveSampleRate, 60.0f));
    highPass.prepare (spec);
    juce::dsp::WaveShaper<float, float (*) (float)> shaper { [] (float x) { return std::tanh (x); } };

    // The tone stack's digital filter at the centre of its knobs.
    AmpChain::Settings settings;
    settings.sampleRate = driveSampleRate;
    const AmpChain chain (settings);
    const auto& in = chain.toneStack.getCoefficientsIn();
    const auto& out = chain.toneStack.getCoefficientsOut();
    juce::dsp::IIR::Filter<float> tone (
        new juce::dsp::IIR::Coefficients<float> ((float) in[3], (float) in[2], (float) in[1], (float) in[0], 1.0f,
                                                 (float) -out[2], (float) -out[1], (float) -out[0]));
    tone.prepare (spec);

    timeDriveBlocks (
        state,
        [&] (juce::AudioBuffer<float>& buffer) {
            float* channels[] = { buffer.getWritePointer (0) };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) buffer.getNumSamples());
            juce::dsp::ProcessContextReplacing<float> context (block);
            buffer.applyGain (0, 0, buffer.getNumSamples(), 2.56f);
            highPass.process (context);
            shaper.process (context);
            tone.process (context);
            buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
        },
        true);
}

void runAmp (benchmark::State& state, AmpKind kind, bool oversampling)
{
    AmpEffect effect (kind);
    effect.prepare (driveSampleRate, driveBlockSize);
    effect.setParameter (AmpEffect::oversamplingParameter, oversampling ? 1.0 : 0.0);

    timeDriveBlocks (
        state, [&] (juce::AudioBuffer<float>& buffer) { effect.process (buffer, nullptr); }, false);

    if (kind != AmpKind::vorn)
        state.counters["newton_per_sample"] = effect.getChain()->getStageStatistics().meanIterations();
}

void runPedal (benchmark::State& state, OverdriveKind kind, double drive)
{
    SD1Effect effect (kind);
    effect.prepare (driveSampleRate, driveBlockSize);
    effect.setParameter (SD1Effect::driveParameter, drive);

    timeDriveBlocks (
        state, [&] (juce::AudioBuffer<float>& buffer) { effect.process (buffer, nullptr); }, false);

    state.counters["newton_per_sample"] = effect.getChain()->getStageStatistics().meanIterations();
}

void VD1Overdrive (benchmark::State& state)
{
    runPedal (state, OverdriveKind::sd1, 0.5);
}

void VD1OverdriveFullDrive (benchmark::State& state)
{
    runPedal (state, OverdriveKind::sd1, 1.0);
}

void VS9Screamer (benchmark::State& state)
{
    runPedal (state, OverdriveKind::ts9, 0.5);
}

void VS9ScreamerFullDrive (benchmark::State& state)
{
    runPedal (state, OverdriveKind::ts9, 1.0);
}

void VornAmp (benchmark::State& state)
{
    runAmp (state, AmpKind::vorn, false);
}

void TubeAmp (benchmark::State& state)
{
    runAmp (state, AmpKind::tube, false);
}

void TubeAmpX2 (benchmark::State& state)
{
    runAmp (state, AmpKind::tube, true);
}

void SolidStateAmp (benchmark::State& state)
{
    runAmp (state, AmpKind::solidState, false);
}

void SolidStateAmpX2 (benchmark::State& state)
{
    runAmp (state, AmpKind::solidState, true);
}
} // namespace

BENCHMARK (JuceShaper);
BENCHMARK (VornAmp);
BENCHMARK (TubeAmp);
BENCHMARK (TubeAmpX2);
BENCHMARK (SolidStateAmp);
BENCHMARK (SolidStateAmpX2);
BENCHMARK (VD1Overdrive);
BENCHMARK (VD1OverdriveFullDrive);
BENCHMARK (VS9Screamer);
BENCHMARK (VS9ScreamerFullDrive);
