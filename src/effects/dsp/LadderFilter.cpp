#include "effects/dsp/LadderFilter.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

/** tanh (v) / v, the gain of a saturating stage at level v, approximated by the ratio of two
    polynomials in v^2: numerator / denominator. The two are kept apart so that a stage's
    1 / (1 + g T) can be taken as denominator / (denominator + g numerator), beside T itself
    rather than after it. */
struct Saturation
{
    double numerator, denominator;

    explicit Saturation (double v) noexcept
    {
        const double v2 = v * v;
        numerator = (v2 + 105.0) * v2 + 945.0;
        denominator = (15.0 * v2 + 420.0) * v2 + 945.0;
    }

    double gain() const noexcept { return numerator / denominator; }

    /** 1 / (1 + g x gain()). */
    double stageFactor (double g) const noexcept { return denominator / (denominator + g * numerator); }
};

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
        const double taken = cutoff > 0.0 ? (cutoff < highest ? cutoff : highest) : 0.0; // NaN: 0
        g = std::tan (pi * taken / sampleRate);
    }

    const double k = feedbackPerResonance * (double) resonance;
    const double x = input;

    const double u = (previousInput + x) * 0.5 - k * s3;
    previousInput = x;

    const Saturation n0 (u), n1 (s0), n2 (s1), n3 (s2), n4 (s3);

    // Every gain and stage factor straight from its stage's level: none waits on another.
    const double t0 = n0.gain(), t1 = n1.gain(), t2 = n2.gain(), t3 = n3.gain(), t4 = n4.gain();
    const double b1 = n1.stageFactor (g), b2 = n2.stageFactor (g), b3 = n3.stageFactor (g), b4 = n4.stageFactor (g);

    // The products of the stages' gains, paired so that they need not wait on one another.
    const double p3 = g * t3 * b4, p2 = g * t2 * b3, p1 = g * t1 * b2, p0 = g * t0 * b1;
    const double f3 = p3;
    const double f2 = p2 * p3;
    const double f1 = p1 * f2;
    const double f0 = (p0 * p1) * f2;

    // The ladder's output solved with its own feedback (the raw input, not the average). Without
    // resonance there is no feedback to solve, and the stages need not wait for the output.
    const double open = (b4 * s3 + f3 * b3 * s2) + ((f2 * b2 * s1 + f1 * b1 * s0) + f0 * x);
    const double y = k == 0.0 ? open : open / (1.0 + k * f0);

    const double e = k == 0.0 ? t0 * x : t0 * (x - k * y);
    const double y0 = t1 * b1 * (s0 + g * e);
    const double y1 = t2 * b2 * (s1 + g * y0);
    const double y2 = t3 * b3 * (s2 + g * y1);

    const double twoG = 2.0 * g;
    s0 += twoG * (e - y0);
    s1 += twoG * (y0 - y1);
    s2 += twoG * (y1 - y2);
    s3 += twoG * (y2 - t4 * y);

    return (float) y;
}
