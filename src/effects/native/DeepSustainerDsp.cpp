/*
 * Shapes sound one sample at a time. processVoice() scales a voice's harmonic bands by sustain and
 * dynamics gains taken from envelope followers, and records the harmonic peaks. processTransient()
 * splits the remaining signal into two bands, shapes them, then feeds the recorded peaks to the
 * meters and clears them, so it belongs after the voices of the same sample. prepare() computes
 * the coefficients that depend on the rate and ends in setSettings(), which needs that rate for
 * the pluck-tone filters.
 */
#include "effects/native/DeepSustainerDsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double sustainerPi = 3.1415926535;
constexpr double twoPi = 6.28318530718;
constexpr double sqrt2 = 1.4142135623730951;
constexpr int64_t oneBits = 1072632447; // the upper word the approximate power pivots on
constexpr int64_t normaliserSlope = 1407206;
constexpr double denormalLimit = 1e-8;
constexpr double highestCutoffShare = 0.45; // of the sample rate
constexpr double crossoverDamping[4] = { 1.961570557359481, 1.6629392161293661, 1.1111404699115273,
                                         0.3901806513004682 };

/** The double whose upper word is `upper` and whose lower word is 0. */
double fromUpperWord (int64_t upper) noexcept
{
    // The upper limit is the upper word of the largest finite doubles, so an overshooting power
    // stays finite instead of becoming infinity or NaN; a negative word becomes 0.
    const auto word = (uint64_t) std::clamp<int64_t> (upper, 0, 0x7fefffff) << 32;
    double value;
    std::memcpy (&value, &word, sizeof (value));
    return value;
}

double flushed (double x) noexcept
{
    // Keeps decaying filter states from sinking into denormal numbers, which are slow on many
    // processors.
    return std::abs (x) < denormalLimit ? 0.0 : x;
}

double limited (double x, double bound) noexcept
{
    // std::clamp needs its lower bound not above the upper one; taking abs ensures that for a
    // negative bound.
    return std::clamp (x, -std::abs (bound), std::abs (bound));
}

/** The envelope followers of the transient stage: release and smoothing corners (Hz). */
struct FollowerCorners
{
    double release, smoothing;
};

// processTransient() picks rows by position: low-band level, low gate detector, low gate
// smoothing, high-band level, high gate smoothing.
constexpr FollowerCorners transientCorners[5] = {
    { 7.5, 75.0 }, { 100.0, 100.0 }, { 7.5, 40.0 }, { 100.0, 100.0 }, { 10.0, 80.0 }
};
} // namespace

// The upper word of a double grows roughly with its logarithm, so scaling its distance from
// oneBits by e approximates a power. e = 1 returns a without its lower word; e = 0 gives about
// 0.97 for every valid a. Zero with a negative e can give a huge finite value, which the callers
// cap.
double DeepSustainerDsp::approxPow (double a, double e) noexcept
{
    // The negated comparison also catches NaN, which a < 0.0 would let through.
    if (! (a >= 0.0) || ! std::isfinite (a) || ! std::isfinite (e))
        return 0.0;

    uint64_t bits;
    std::memcpy (&bits, &a, sizeof (bits));
    const auto upper = (int64_t) (int32_t) (bits >> 32);
    return fromUpperWord ((int64_t) ((double) (upper - oneBits) * e + (double) oneBits));
}

double DeepSustainerDsp::onePole (double frequency, double rate) noexcept
{
    // Stays between 0 and 1 for positive input, so a follower never overshoots its target: 100 Hz
    // at 44100 gives about 0.014.
    return twoPi * frequency / (rate + twoPi * frequency);
}

void DeepSustainerDsp::LowPass::design (double cutoff, double rate) noexcept
{
    // Beyond half the rate the design has no valid low-pass: it stops just below.
    const double fc = std::clamp (cutoff, 1.0, highestCutoffShare * rate);
    // Second-order Butterworth low-pass by the bilinear transform, with unity gain at 0 Hz. z1 and
    // z2 are left alone, so a redesign during playback continues from the running signal.
    const double c = 1.0 / std::tan (fc * sustainerPi / rate);
    a0 = 1.0 / (1.0 + sqrt2 * c + c * c);
    a1 = 2.0 * a0;
    a2 = a0;
    b1 = 2.0 * a0 * (1.0 - c * c);
    b2 = (1.0 - sqrt2 * c + c * c) * a0;
}

double DeepSustainerDsp::LowPass::process (double x) noexcept
{
    const double y = a0 * x + z1;
    // Must run before z2 is overwritten, because it needs the z2 of the previous sample.
    z1 = a1 * x - b1 * y + z2;
    z2 = a2 * x - b2 * y;
    z1 = flushed (z1);
    z2 = flushed (z2);
    return flushed (y);
}

DeepSustainerDsp::DeepSustainerDsp()
{
    for (auto& meter : shownMeters)
        meter.store (0.0f);

    prepare (0, sampleRate, 50);
}

void DeepSustainerDsp::prepare (int instrumentMode, double rate, int releaseMs) noexcept
{
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;
    const double releaseSamples = (double) releaseMs * 0.001 * sampleRate;
    // The release fade is linear: 50 ms at 44100 Hz is 2205 samples, so each takes off 1/2205. A
    // release of 0 or less ends the voice in one sample.
    releaseStep = releaseSamples > 0.0 ? 1.0 / releaseSamples : 1.0;

    for (int p = 0; p < numPitches; ++p)
    {
        // Equal temperament from 6.875 Hz at pitch -3: pitch 69 gives 6.875 * 2^6 = 440 Hz.
        const double f = 6.875 * std::pow (2.0, (p + 3) / 12.0);
        auto& voice = voices[(size_t) p];

        for (int h = 0; h < numHarmonics; ++h)
        {
            voice.harmonics[(size_t) h].release = onePole (0.5 * (h + 1) * f, sampleRate);
            voice.harmonics[(size_t) h].smoothing = onePole (4.0 * (h + 1) * f, sampleRate);
        }

        voice.total.release = onePole (0.5 * f, sampleRate);
        voice.total.smoothing = onePole (4.0 * f, sampleRate);
        voice.edge.design (12.0 * f, sampleRate);
    }

    crossoverFrequency = instrumentMode == bassInstrumentMode ? bassCrossoverHz : crossoverHz;
    const double g = std::tan (sustainerPi * crossoverFrequency / sampleRate);

    for (size_t i = 0; i < crossover.size(); ++i)
    {
        auto& section = crossover[i];
        section.k = crossoverDamping[i];
        // Coefficients of a state-variable filter whose feedback is solved within the sample; g is
        // the prewarped crossover frequency shared by all four sections.
        section.a1 = 1.0 / (1.0 + g * (g + section.k));
        section.a2 = section.a1 * g;
        section.a3 = section.a2 * g;
        section.ic1 = section.ic2 = 0.0;
    }

    for (size_t i = 0; i < transientFollowers.size(); ++i)
    {
        transientFollowers[i].release = onePole (transientCorners[i].release, sampleRate);
        transientFollowers[i].smoothing = onePole (transientCorners[i].smoothing, sampleRate);
    }

    meters.fill ({});
    harmonicPeaks.fill (0.0);

    for (auto& meter : shownMeters)
        meter.store (0.0f, std::memory_order_relaxed);

    // Reapplies the stored settings last, since the pluck-tone filters have to be redesigned for
    // the new rate.
    setSettings (settings);
}

void DeepSustainerDsp::setSettings (const SustainerSettings& newSettings) noexcept
{
    settings = newSettings;
    // 0.5 gives exponent 0, which leaves the decay as played; 1 gives -1, which counteracts the
    // decay; 0 gives +1, which steepens it.
    sustainExponent = 1.0 - 2.0 * settings.sustain;
    dynamicsExponent = 1.0 - 2.0 * settings.dynamics;
    // Cancels the level approxPow() yields at exponent 0: both use about 0.97, so neutral dynamics
    // give a factor of 1.
    dynamicsNormaliser =
        1.0
        / std::min (10.0, fromUpperWord ((int64_t) ((double) oneBits - (double) normaliserSlope * dynamicsExponent)));
    harmonicWeight = 2.0 * settings.attack;
    transientWeight = 2.0 - 2.0 * settings.attack;
    // A noisegate of 0.5 means -50 dB, a threshold of about 0.0032. For the gain below, subs of
    // 0.5 means -40 dB, or 0.01.
    gateThreshold = std::pow (10.0, -100.0 * (1.0 - settings.noisegate) / 20.0);
    subGain = std::pow (10.0, (100.0 * settings.subs - 90.0) / 20.0);

    // Runs from 50 Hz at 0 to 12800 Hz at 1, eight octaves higher.
    const double pluckCutoff = 50.0 * std::pow (2.0, 8.0 * settings.plucktone);
    subLowPass.design (pluckCutoff, sampleRate);
    upperLowPass.design (pluckCutoff, sampleRate);
}

//==============================================================================
void DeepSustainerDsp::processVoice (int pitch, int stage, double* bands, const double* envelopes) noexcept
{
    auto& voice = voices[(size_t) std::clamp (pitch, 0, numPitches - 1)];
    std::array<double, numHarmonics> e {};

    // Stage 1 starts a note: seeding the harmonic followers with the current envelopes stops them
    // gliding from the pitch's previous note.
    if (stage == 1)
    {
        voice.gain = 1.0;
        for (int h = 0; h < numHarmonics; ++h)
            voice.harmonics[(size_t) h].s = voice.harmonics[(size_t) h].t = envelopes[h];
    }

    for (int h = 0; h < numHarmonics; ++h)
        e[(size_t) h] = voice.harmonics[(size_t) h].process (envelopes[h]);

    if (stage == 3)
        voice.gain = std::max (0.0, voice.gain - releaseStep);

    double sum = 0.0;
    for (const double value : e)
        sum += value;

    const double total = voice.total.process (sum);

    // After stage 1 the peak only rises, so total * normaliser starts near 1.1 and falls as the
    // note decays; the sustain power works on that ratio.
    if (stage == 1 || sum > voice.peak)
    {
        // A note that starts silent has no level to normalise to: it stays silent until it sounds.
        voice.peak = sum;
        voice.normaliser = sum > 0.0 ? 1.1 / sum : 0.0;
    }

    const double g = voice.gain * total * voice.normaliser;
    // As the fade or envelope nears 0, a negative exponent makes the power huge, hence the cap.
    // The result is multiplied by voice.gain again, so a finished release still ends at 0.
    const double s = std::min (20.0, approxPow (g, sustainExponent));
    const double d = std::min (10.0, approxPow (voice.peak, dynamicsExponent));

    double out = 0.0;

    for (int h = 0; h < numHarmonics; ++h)
    {
        out += d * settings.harmonicLevels[(size_t) h] * s * bands[h];
        bands[h] = 0.0;
        harmonicPeaks[(size_t) h] = std::max (harmonicPeaks[(size_t) h], e[(size_t) h]);
    }

    double result;

    if (settings.edge > 0.0)
    {
        double y = (1.0 + 7.0 * settings.edge) * out * dynamicsNormaliser;
        // Driven up to 8 times, the signal is clipped at 1.1 times the note's peak; the low-pass
        // then softens the overtones that clipping adds.
        y = voice.edge.process (limited (y, 1.1 * voice.peak));
        result = harmonicWeight * voice.gain * settings.outputGain * y;
    }
    else
    {
        result = harmonicWeight * voice.gain * dynamicsNormaliser * settings.outputGain * out;
    }

    bands[0] = std::isfinite (result) ? result : 0.0;
}

double DeepSustainerDsp::processTransient (double x) noexcept
{
    double in = x, u1 = 0.0, u2 = 0.0;

    for (auto& section : crossover)
    {
        // Both outputs use the old ic1 and ic2, so the states are updated only afterwards. The
        // low-pass output u2 feeds the next section.
        const double u3 = in - section.ic2;
        u1 = section.a1 * section.ic1 + section.a2 * u3;
        u2 = section.ic2 + section.a2 * section.ic1 + section.a3 * u3;
        section.ic1 = 2.0 * u1 - section.ic1;
        section.ic2 = 2.0 * u2 - section.ic2;
        in = u2;
    }

    double low = u2 + 0.5 * crossoverDamping[3] * u1;
    // Taking the upper band as the remainder makes both bands add up to x before shaping.
    double high = x - low;
    auto& t = transientFollowers;
    const double drive = 1.0 + 7.0 * settings.edge;

    const double eL = t[0].process (std::abs (low));
    // The gate decision is 0 or 1; passing it through a follower turns the switch into a ramp and
    // avoids clicks.
    const double gL = t[2].process (t[1].process (eL) > gateThreshold ? 1.0 : 0.0);
    const double dL = std::min (10.0, approxPow (eL, dynamicsExponent));
    if (settings.edge != 0.0)
        low = limited (drive * low, 1.1 * eL);
    // Output gain and transient weight are not applied to this band; its level is set by subGain
    // in the final sum.
    const double yL = subLowPass.process (dL * gL * low);

    const double eH = t[3].process (std::abs (high));
    const double gH = t[4].process (eH > gateThreshold ? 1.0 : 0.0);
    const double dH = std::min (10.0, approxPow (eH, dynamicsExponent));
    if (settings.edge != 0.0)
        high = limited (drive * high, 1.1 * eH);
    const double yH =
        upperLowPass.process (dH * dynamicsNormaliser * settings.outputGain * gH * transientWeight * high);

    accumulate (subMeter, std::abs (yL));
    double peaks = 0.0;

    for (int h = 0; h < numHarmonics; ++h)
    {
        accumulate (firstHarmonicMeter + h, 4.0 * harmonicPeaks[(size_t) h]);
        peaks += harmonicPeaks[(size_t) h];
        // Cleared so that the voices of the next sample start a new maximum.
        harmonicPeaks[(size_t) h] = 0.0;
    }

    accumulate (totalMeter, std::abs (yH) + peaks);
    accumulate (upperMeter, std::abs (yH));

    const double result = yH + 0.5 * subGain * yL;
    return std::isfinite (result) ? result : 0.0;
}

void DeepSustainerDsp::accumulate (int meter, double value) noexcept
{
    auto& state = meters[(size_t) meter];
    state.sum += value;

    // Publishes a block average, so a shown level holds for 4410 values, 0.1 s at 44100 Hz. Only
    // the atomic copy is read by getMeter(); sum and count stay with the processing thread.
    if (++state.count >= meterPeriod)
    {
        shownMeters[(size_t) meter].store ((float) (state.sum * (1.0 / meterPeriod)), std::memory_order_relaxed);
        state = {};
    }
}

float DeepSustainerDsp::getMeter (int meter) const noexcept
{
    return meter >= 0 && meter < numMeters ? shownMeters[(size_t) meter].load (std::memory_order_relaxed) : 0.0f;
}
