#pragma once

// Measures the fundamental of a stretch of sound near an expected pitch: the lag within a
// semitone of the expected period at which the stretch repeats best (normalised
// autocorrelation), refined between samples by a parabola. Searching only near the expected pitch
// keeps a strong second harmonic from being taken for the fundamental. Pure functions.

#include <cmath>
#include <vector>

namespace fixtures
{
struct Fundamental
{
    double hz = 0.0;
    double similarity = 0.0; // the normalised autocorrelation at the period, up to 1
};

inline double midiToHz (double pitch)
{
    return 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
}

inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** The fundamental of samples[0 .. count) taken at `rate`, searched within a semitone of
    expectedHz. A zero result when the stretch is shorter than two periods or silent. */
inline Fundamental measureFundamental (const float* samples, int count, double rate, double expectedHz)
{
    const double period = rate / expectedHz;
    const int shortest = (int) std::floor (period / 1.06);
    const int longest = (int) std::ceil (period * 1.06) + 1;

    if (count < 2 * longest + 2 || shortest < 2)
        return {};

    const int window = count - longest - 1;

    const auto similarity = [&] (int lag) {
        double product = 0.0, a2 = 0.0, b2 = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const double a = samples[i], b = samples[i + lag];
            product += a * b;
            a2 += a * a;
            b2 += b * b;
        }
        return a2 > 0.0 && b2 > 0.0 ? product / std::sqrt (a2 * b2) : 0.0;
    };

    int best = shortest;
    double bestValue = -2.0;
    for (int lag = shortest; lag <= longest; ++lag)
    {
        const double value = similarity (lag);
        if (value > bestValue)
        {
            bestValue = value;
            best = lag;
        }
    }

    if (bestValue <= 0.0)
        return {};

    const double before = similarity (best - 1), after = similarity (best + 1);
    const double curvature = before - 2.0 * bestValue + after;
    double offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    offset = offset < -0.5 ? -0.5 : (offset > 0.5 ? 0.5 : offset);

    return { rate / (best + offset), bestValue };
}

/** The root mean square of samples[0 .. count). */
inline double rms (const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}
} // namespace fixtures
