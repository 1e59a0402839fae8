/*
 * Turns a 64-bit number into samples: a cabinet burst shaped sample by sample, or a stereo reverb
 * made of filtered late noise plus early reflections. One ImpulseNoise runs through the whole of a
 * response and each draw moves it on, so the order and number of draws are part of the sound.
 * Adding, dropping or moving a draw changes what is drawn after it, and so the sound of ids
 * already stored.
 */
#include "effects/convolution/ImpulseSynthesis.h"

#include "effects/convolution/CubicSpline.h"
#include "effects/dsp/LadderFilter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr double reverbRate = 44100.0; // every reverb response is made at this rate

// The cabinet low-pass.
constexpr float cabinetCutoffHz = 5000.0f;
constexpr float cabinetResonance = 0.375f;

// The reverb's +12 dB low shelf at 5 kHz (trapezoidal state-variable filter, k = 1).
constexpr double shelfA1 = 0.7503137768004396;
constexpr double shelfA2 = 0.1976307721320534;
constexpr double shelfA3 = 0.052055451067506954;
constexpr double shelfBandGain = 0.9952623149688795;
// At 0 Hz the band output settles to 0 and the low output to the input, so the shelf passes 1 +
// 2.981 = 3.981 times its input, which is +12 dB.
constexpr double shelfLowGain = 2.9810717055349722;
constexpr double lateScale = 50.0;

/** One step of a trapezoidal state-variable filter with coefficients a1 .. a3; returns band, low. */
struct SvfOutputs
{
    double band, low;
};

SvfOutputs stateVariableStep (double input, double a1, double a2, double a3, double& s1, double& s2) noexcept
{
    const double d = input - s2;
    const double band = a1 * s1 + a2 * d;
    const double low = s2 + a2 * s1 + a3 * d;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    return { band, low };
}

void normaliseChannels (juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto range = buffer.findMinMax (channel, 0, buffer.getNumSamples());
        // The larger swing on either side of zero: a range of -0.5 to 0.25 gives 0.5 and a gain of
        // 2. Each channel is scaled by itself, so the balance between channels is not kept; a
        // near-silent channel stays as it is.
        const float peak = std::max (-range.getStart(), range.getEnd());

        if (peak > 0.00001f && 1.0f / peak != 1.0f)
            buffer.applyGain (channel, 0, buffer.getNumSamples(), 1.0f / peak);
    }
}
} // namespace

//==============================================================================
ReverbIdFields ReverbIdFields::of (uint64_t reverbId) noexcept
{
    ReverbIdFields fields;
    fields.lengthByte = (int) ((reverbId >> 56) & 0xFF);
    fields.decayByte = (int) ((reverbId >> 48) & 0xFF);
    fields.earlyByte = (int) ((reverbId >> 40) & 0xFF);
    // A length byte of 100 gives 51200 samples and trunc (2 x 10.05) = 20 envelope points; 0 gives
    // 512 samples and 2 points.
    fields.numSamples = fields.lengthByte == 0 ? 512 : 512 * fields.lengthByte;
    fields.envelopePoints = (int) (2.0f * std::sqrt ((float) (fields.lengthByte + 1)));
    return fields;
}

int numEarlyReflections (int earlyByte) noexcept
{
    const float ratio = (float) earlyByte / 20.0f;
    return (int) std::floor (ratio * ratio + 0.5f) + 1;
}

//==============================================================================
void synthesiseCabinetImpulse (int mode, uint64_t seed, int channels, int sampleRate, juce::AudioBuffer<float>& buffer,
                               double t0, double t1, double t2, double t3, double k)
{
    const double rate = (double) sampleRate;
    const int w = (int) std::floor (t0 * rate + 0.5);
    const int b = (int) std::floor (t1 * rate + 0.5);
    const int r = (int) std::floor (t2 * rate + 0.5);
    const int length = std::max (0, (int) std::floor ((t0 + t2 + t3) * rate + 0.5));
    channels = std::max (0, channels);
    // The decay per sample, chosen so that r samples bring the envelope to 0.001 to the power k.
    // With r = 88 and k = 0.95 that is about 0.0014.
    const double base = std::pow (0.001, 1.0 / ((double) r / k));

    if (buffer.getNumChannels() < channels || buffer.getNumSamples() < length)
        buffer.setSize (channels, length);
    buffer.clear();

    ImpulseNoise noise (seed);

    for (int channel = 0; channel < channels; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        double envelope = 0.0;

        for (int j = 0; j < length; ++j)
        {
            // With b = 0 neither bump branch can be reached, so nothing is divided by zero.
            // Otherwise the bump rises to 0.25 x 0.75 squared = 0.140625, sinks towards 0.140625 -
            // 0.0625 = 0.078125, and the decay then starts at 1.
            const double fromStart = (double) (j - w);

            if (j < w)
                envelope = 0.0;
            else if ((double) j < (double) w + 0.75 * b)
                envelope = (fromStart / b) * (fromStart / b) * 0.25;
            else if (j < w + b)
            {
                const double x = (fromStart - 0.75 * b) / b;
                envelope = 0.140625 - x * x;
            }
            else if (j < w + b + r)
                envelope = std::pow (base, (double) (j - w - b));
            else if (mode == 1)
                envelope = std::pow (base, (double) (r + (j - w - b - r) / 100));
            // any other mode holds the previous sample's envelope

            samples[j] = (float) (envelope * noise.nextBipolar());
        }
    }

    if (mode == 1)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            LadderFilter filter (rate);
            float* samples = buffer.getWritePointer (channel);

            for (int j = 0; j < length; ++j)
                samples[j] = filter.processSample (samples[j], cabinetCutoffHz, cabinetResonance);
        }
    }

    normaliseChannels (buffer);
}

void synthesiseStandardCabinet (uint64_t cabinetId, juce::AudioBuffer<float>& buffer)
{
    // Here r is 88 and the length 485, so the decay starts at the first sample and the tail fills
    // the last 397. The tail's exponent grows by 1 per 100 samples, from 88 to 91, which keeps it
    // nearly flat.
    synthesiseCabinetImpulse (1, cabinetId, 1, 44100, buffer, 0.0, 0.0, 0.002, 0.009, (double) 0.95f);
}

//==============================================================================
void writeEarlyReflectionEnvelope (ImpulseNoise& noise, int earlyByte, juce::AudioBuffer<float>& buffer, float offset,
                                   float spread)
{
    const int count = numEarlyReflections (earlyByte);
    std::vector<double> positions ((size_t) count);
    std::vector<float> amplitudes ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        // The tenth power crowds positions towards offset: a draw of 0.5 adds only about 0.001 of
        // spread. The first reflection takes no amplitude draw, as log (1) would divide by 0, so
        // the loop uses 2 x count - 1 draws.
        positions[(size_t) i] = std::pow (noise.next(), 10.0) * (double) spread + (double) offset;
        amplitudes[(size_t) i] = i == 0 ? 1.0f : std::sqrt ((float) noise.next()) / std::log ((float) (i + 1));
    }

    // The positions are sorted; the amplitudes keep their order, so the earliest is the loudest.
    std::sort (positions.begin(), positions.end());

    const int length = buffer.getNumSamples();
    // Tested only after the draws, so an empty buffer moves the generator on as far as a full one.
    if (length == 0 || buffer.getNumChannels() == 0)
        return;

    float* samples = buffer.getWritePointer (0);

    for (int i = 0; i < count; ++i)
    {
        const auto index = (int64_t) std::floor (positions[(size_t) i] * length + 0.5);
        if (index >= 0 && index < length)
            samples[index] = amplitudes[(size_t) i];
    }

    // The held level falls by 0.7 % a sample, to about half after 100, and a reflection shows only
    // where it exceeds that level.
    double held = std::max ((double) samples[0], 0.0);
    samples[0] = (float) held;

    for (int j = 1; j < length; ++j)
    {
        held = std::max ((double) samples[j], 0.993 * held);
        samples[j] = (float) held;
    }
}

void synthesiseReverbImpulse (uint64_t reverbId, int, juce::AudioBuffer<float>& buffer)
{
    const auto fields = ReverbIdFields::of (reverbId);
    const int length = fields.numSamples;
    const int points = fields.envelopePoints;

    buffer.setSize (2, length);
    buffer.clear();
    juce::AudioBuffer<float> scratch (1, length);
    scratch.clear();

    // The seed is the id's low 48 bits, and these include the early-reflection byte. Changing that
    // byte therefore changes the noise and the envelope's points too; the length and decay bytes
    // lie outside the seed.
    ImpulseNoise noise (reverbId);

    const float intensity = (float) fields.decayByte / 30.0f;
    const double earlyExponent = (double) (intensity + 0.1f);
    const double lateExponent = (double) (0.5f + intensity);
    const double minimumSpacing = 1.0 / points / 5.0;
    const int half = points / 2;

    // The envelope's points: random positions at least minimumSpacing apart, heights falling from
    // 1 in the order they were drawn, then the end at (1, 0).
    std::vector<double> xs, ys;
    for (int i = 0; i < points; ++i)
    {
        double x = 0.0;
        // Each earlier point bars at most 2 x minimumSpacing, so together they bar less than 0.4
        // of the range up to 0.9 and a free place is always left.
        do
            x = noise.next() * (double) 0.9f;
        while (std::any_of (xs.begin(), xs.end(),
                            [&] (double earlier) { return std::abs (earlier - x) < minimumSpacing; }));

        xs.push_back (x);
        const double h = (double) (float) (1.0 - (double) i / points);
        ys.push_back (std::pow (h, i > half ? lateExponent : earlyExponent));
    }
    xs.push_back (1.0);
    ys.push_back (0.0);
    // Sorting xs alone is enough: ys already falls, so the earliest position gets height 1 and the
    // end stays (1, 0).
    std::sort (xs.begin(), xs.end());

    const CubicSpline envelope (std::move (xs), std::move (ys));
    float* shape = scratch.getWritePointer (0);
    for (int j = 0; j < length; ++j)
        shape[j] = (float) envelope ((double) j / length);

    // The late part: enveloped noise through a low-pass closing from 6 kHz, then a low shelf. Both
    // filters and the noise run on from the left channel into the right.
    double lowPass1 = 0.0, lowPass2 = 0.0, shelf1 = 0.0, shelf2 = 0.0;

    for (int channel = 0; channel < 2; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);

        for (int j = 0; j < length; ++j)
        {
            // The cutoff moves in up to 1000 steps whatever the length: 6000 Hz at the start,
            // about 3640 Hz halfway and 2210 Hz at the end.
            const int q = (int) (((int64_t) 1000 * j) / length);
            const double g = std::tan (((std::pow (0.999, q) * 6000.0) * juce::MathConstants<double>::pi) / reverbRate);
            const double a1 = 1.0 / (1.0 + g * (g + 1.0));
            const double a2 = g * a1;
            const double a3 = g * a2;

            const double input = (double) shape[j] * noise.nextBipolar();
            const double lowPassed = stateVariableStep (input, a1, a2, a3, lowPass1, lowPass2).low;
            const auto shelved = stateVariableStep (lowPassed, shelfA1, shelfA2, shelfA3, shelf1, shelf2);
            samples[j] = (float) ((lowPassed + shelfBandGain * shelved.band + shelfLowGain * shelved.low) / lateScale);
        }
    }

    // The early reflections, with noise of their own over a peak-hold envelope.
    scratch.clear();
    // The late part must be finished by now: shape points into scratch, so from here on it holds
    // the reflections' envelope instead of the spline.
    writeEarlyReflectionEnvelope (noise, fields.earlyByte, scratch, 0.005f, 0.25f);

    for (int channel = 0; channel < 2; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        for (int j = 0; j < length; ++j)
            samples[j] = (float) ((double) samples[j] + (double) shape[j] * noise.nextBipolar());
    }
}
