/*
 * Delays the input by a time that wanders with low-pass filtered noise, giving one voice of a
 * chorus. setup() builds the filter chain for a rate, and process() then writes the current depth
 * and rate settings into it before each block. Until setup() has run, the output is silence.
 */
#include "effects/ATKMonoChorus.h"

#include "effects/EffectValues.h"

#include <algorithm>
#include <cmath>

namespace
{
struct VoiceFactors
{
    float depth, rate;
};

/** By voice: left, centre, right. */
constexpr VoiceFactors voiceFactors[] = { { 0.6796f, 1.1516f }, { 1.0f, 1.0f }, { 1.2817f, 0.9571f } };

constexpr double noiseSkipPerVoice = 100.0; // draws skipped: floor (100 x sqrt (voice))

const VoiceFactors& factorsOf (ATKMonoChorus::Voice voice)
{
    // The voice's numeric value is the index, so the table must keep the order of the enum.
    return voiceFactors[(size_t) voice];
}
} // namespace

struct ATKMonoChorus::Chain : public FilterChain
{
    explicit Chain (int rate)
        : line (maxDelayFor (rate))
    {
        noise.setMinimum (-1.0f);
        noise.setMaximum (1.0f);
        // Placeholders: process() sets both values before the chain first runs.
        offsetVolume.setVolume (10.0f);
        offsetVolume.setOffset (20.0f);
        // No feedback: the line's central delay is never read.
        line.setBlend (0.0f);
        line.setFeedback (0.0f);
        line.setFeedforward (1.0f);

        smoother.setInputPort (0, &noise, 0);
        offsetVolume.setInputPort (0, &smoother, 0);
        // Port 0 of the line takes the audio, port 1 the delay in samples.
        line.setInputPort (0, &source, 0);
        line.setInputPort (1, &offsetVolume, 0);
        sink.setInputPort (0, &line, 0);

        for (ATK::BaseFilter* filter :
             std::initializer_list<ATK::BaseFilter*> { &source, &noise, &smoother, &offsetVolume, &line, &sink })
        {
            filter->setInputSamplingRate (rate);
            filter->setOutputSamplingRate (rate);
        }

        finishBuild();
    }

    ATK::WhiteNoiseGeneratorFilter<float> noise;
    MyLowpassFilter<float> smoother; // cutoff 1 Hz until the first block sets the rate's
    ATK::OffsetVolumeFilter<float> offsetVolume;
    ATK::UniversalVariableDelayLineFilter<float> line;
};

ATKMonoChorus::ATKMonoChorus (Voice v, const Settings& s)
    : voice (v),
      settings (s)
{
}

ATKMonoChorus::~ATKMonoChorus() = default;

void ATKMonoChorus::setup (int rate)
{
    sampleRate = std::max (1, rate);
    chain = std::make_unique<Chain> (sampleRate);

    // Voices 0, 1 and 2 skip 0, 100 and 141 draws, so each starts at a different point of its
    // generator's sequence.
    const auto skipped = (int) std::floor (noiseSkipPerVoice * std::sqrt ((double) voice));
    for (int i = 0; i < skipped; ++i)
        chain->noise.draw();
}

float ATKMonoChorus::depthSamples (float depth) const noexcept
{
    // For the centre voice, 2 ms at 48000 Hz gives 96 samples.
    return factorsOf (voice).depth * depthMilliseconds (depth) * (float) sampleRate
           / EffectValues::millisecondsPerSecond;
}

float ATKMonoChorus::smoothingCutoff (float rate) const noexcept
{
    return factorsOf (voice).rate * rateHertz (rate);
}

void ATKMonoChorus::process (const float* input, float* output, int numSamples)
{
    if (chain == nullptr)
    {
        std::fill (output, output + numSamples, 0.0f);
        return;
    }

    const float v = depthSamples (settings.depth.load (std::memory_order_relaxed));
    // Using the same value as volume and offset maps noise of -1..1 to a delay of 0..2v, so it
    // does not go negative: v = 96 spans 0 to 192 samples.
    chain->offsetVolume.setVolume (v);
    chain->offsetVolume.setOffset (v);
    chain->smoother.setCutoff (smoothingCutoff (settings.rate.load (std::memory_order_relaxed)));

    chain->process (input, output, numSamples);
}
