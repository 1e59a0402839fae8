#pragma once

// Measures of a periodic test tone after an effect: the amplitude of one frequency (a
// least-squares fit of a sine and a cosine over whole stretches of signal), the total harmonic
// distortion of a tone, the energy of its harmonics within a band, and the crest factor. Shared
// by the effects' unit tests and the renderer's effect tests. Pure functions.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace fixtures
{
constexpr double twoPi = 6.283185307179586;

/** The amplitude of the frequency-f part of samples[from .. from + count). */
inline double amplitudeAt (const float* samples, std::size_t count, double f, double rate)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;

    for (std::size_t i = 0; i < count; ++i)
    {
        const double phase = twoPi * f * (double) i / rate;
        const double s = std::sin (phase), c = std::cos (phase);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += samples[i] * s;
        yc += samples[i] * c;
    }

    const double det = ss * cc - sc * sc;
    if (det <= 0.0)
        return 0.0;

    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

inline double amplitudeAt (const std::vector<float>& samples, std::size_t from, double f, double rate)
{
    return from < samples.size() ? amplitudeAt (samples.data() + from, samples.size() - from, f, rate) : 0.0;
}

/** Harmonics 2 .. numHarmonics of a tone of fundamental f0 over its fundamental, as an amplitude
    ratio (harmonics above half the rate left out). */
inline double totalHarmonicDistortion (const float* samples, std::size_t count, double f0, double rate,
                                       int numHarmonics = 20)
{
    const double fundamental = amplitudeAt (samples, count, f0, rate);
    double sum = 0.0;

    for (int k = 2; k <= numHarmonics && k * f0 < rate / 2; ++k)
    {
        const double a = amplitudeAt (samples, count, k * f0, rate);
        sum += a * a;
    }

    return fundamental > 0.0 ? std::sqrt (sum) / fundamental : 0.0;
}

/** The root of the summed squared amplitudes of the harmonics of f0 from low to high hertz. */
inline double harmonicsInBand (const float* samples, std::size_t count, double f0, double rate, double low, double high)
{
    double sum = 0.0;

    for (int k = (int) std::ceil (low / f0); k * f0 <= high && k * f0 < rate / 2; ++k)
    {
        const double a = amplitudeAt (samples, count, k * f0, rate);
        sum += a * a;
    }

    return std::sqrt (sum);
}

/** Peak over root mean square. */
inline double crestFactor (const float* samples, std::size_t count)
{
    double peak = 0.0, energy = 0.0;

    for (std::size_t i = 0; i < count; ++i)
    {
        peak = std::max (peak, (double) std::abs (samples[i]));
        energy += (double) samples[i] * samples[i];
    }

    return energy > 0.0 ? peak / std::sqrt (energy / (double) count) : 0.0;
}

/** A sine of frequency f and amplitude a, count samples at rate. */
inline std::vector<float> sine (double f, double a, std::size_t count, double rate)
{
    std::vector<float> samples (count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = (float) (a * std::sin (twoPi * f * (double) i / rate));
    return samples;
}
} // namespace fixtures
