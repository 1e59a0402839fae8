/*
 * Solves four coupled saturating stages for each sample without iterating. The stage gains are
 * fixed first, from the states the previous sample left, which makes the feedback loop linear and
 * its output a closed formula. Stage outputs and new states then follow from that output, so
 * samples must arrive in order, with one instance per signal.
 */
#include "effects/dsp/LadderFilter.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

/** A rational approximation of tanh (v) / v: the gain of a saturating stage at level v. */
inline double saturationGain (double v) noexcept
{
    const double v2 = v * v;
    return ((v2 + 105.0) * v2 + 945.0) / ((15.0 * v2 + 420.0) * v2 + 945.0);
}

double usableRate (double rate) noexcept
{
    return rate > 0.0 && std::isfinite (rate) ? rate : LadderFilter::defaultSampleRate;
}
} // namespace

LadderFilter::LadderFilter (double rate) noexcept
    : sampleRate (usableRate (rate))
{
}

void LadderFilter::prepare (double rate) noexcept
{
    sampleRate = usableRate (rate);
    // Also drops the cached cutoff; otherwise an unchanged cutoff would keep the tangent of the
    // old rate.
    reset();
}

void LadderFilter::reset() noexcept
{
    s0 = s1 = s2 = s3 = 0.0;
    previousInput = 0.0;
    cachedCutoff = 0.0;
    g = 0.0;
}

float LadderFilter::processSample (float input, float cutoffHz, float resonance) noexcept
{
    const double cutoff = cutoffHz;

    if (cutoff != cachedCutoff)
    {
        cachedCutoff = cutoff;

        const double highest = maxCutoffFraction * sampleRate;
        // At 44100 Hz the limit is 21609 Hz: 30000 is taken as 21609, but the cache holds 30000,
        // so repeating it skips the tangent.
        const double taken = cutoff > 0.0 ? (cutoff < highest ? cutoff : highest) : 0.0; // NaN: 0
        g = std::tan (pi * taken / sampleRate);
    }

    const double k = feedbackPerResonance * (double) resonance;
    const double x = input;

    // The last state stands in for the output, which is not solved yet; this estimate only sets
    // t0.
    const double u = (previousInput + x) * 0.5 - k * s3;
    previousInput = x;

    const double t0 = saturationGain (u);
    const double t1 = saturationGain (s0);
    const double t2 = saturationGain (s1);
    const double t3 = saturationGain (s2);
    const double t4 = saturationGain (s3);

    const double b1 = 1.0 / (1.0 + g * t1);
    const double b2 = 1.0 / (1.0 + g * t2);
    const double b3 = 1.0 / (1.0 + g * t3);
    const double b4 = 1.0 / (1.0 + g * t4);

    const double f3 = g * t3 * b4;
    const double f2 = g * t2 * b3 * f3;
    const double f1 = g * t1 * b2 * f2;
    const double f0 = g * t0 * b1 * f1;

    // The ladder's output solved with its own feedback (the raw input, not the average).
    const double y = (b4 * s3 + f3 * b3 * s2 + f2 * b2 * s1 + f1 * b1 * s0 + f0 * x) / (1.0 + k * f0);

    const double e = t0 * (x - k * y);
    const double y0 = t1 * b1 * (s0 + g * e);
    const double y1 = t2 * b2 * (s1 + g * y0);
    const double y2 = t3 * b3 * (s2 + g * y1);

    const double twoG = 2.0 * g;
    // Trapezoidal update: each state moves by twice g times its stage's input less its output.
    s0 += twoG * (e - y0);
    s1 += twoG * (y0 - y1);
    s2 += twoG * (y1 - y2);
    s3 += twoG * (y2 - t4 * y);

    return (float) y;
}
