#pragma once

// Magnitude spectra of synthetic tones for the salience tests: each partial is a gaussian main
// lobe at its (fractional) bin position over a faint, smooth noise floor, as a short window
// zero-padded to an 8192-point transform shows a harmonic tone. 1024 bins of width rate / 8192.

#include "model/TrackedNote.h"

#include <array>
#include <cmath>
#include <initializer_list>

namespace fixtures
{
using Spectrum = std::array<float, 1024>;

struct ToneShape
{
    int numPartials = 11;
    float level = 1000.0f;         // magnitude of the fundamental's peak
    float inharmonicity = 1.0e-4f; // partial k sits at k * f0 * sqrt (1 + B k^2)
    float lobeWidthBins = 2.5f;    // standard deviation of a partial's lobe
};

inline double binWidthHz (double rateHz)
{
    return rateHz / 8192.0;
}

/** Adds a harmonic tone of MIDI pitch `pitch` (fractional allowed), partial k at level / k. */
inline void addTone (Spectrum& spectrum, double pitch, double rateHz, const ToneShape& shape = {})
{
    const double f0Bins = TrackedNote::pitchToFrequency (pitch) / binWidthHz (rateHz);
    for (int k = 1; k <= shape.numPartials; ++k)
    {
        const double position = k * f0Bins * std::sqrt (1.0 + shape.inharmonicity * k * k);
        const double amplitude = shape.level / k;
        const int first = std::max (0, (int) std::floor (position - 5.0 * shape.lobeWidthBins));
        const int last = std::min (1023, (int) std::ceil (position + 5.0 * shape.lobeWidthBins));
        for (int b = first; b <= last; ++b)
        {
            const double x = (b - position) / shape.lobeWidthBins;
            spectrum[(size_t) b] += (float) (amplitude * std::exp (-0.5 * x * x));
        }
    }
}

/** A faint, deterministic floor that undulates every few bins, so that no ratio divides by zero
    and the floor has the gentle ripples of a zero-padded transform. */
inline void addNoiseFloor (Spectrum& spectrum, float level = 0.05f)
{
    std::array<float, 1024> raw {};
    unsigned int state = 12345u;
    for (auto& v : raw)
    {
        state = state * 1664525u + 1013904223u;
        v = (float) (state >> 8) / (float) (1u << 24);
    }

    constexpr int radius = 6;
    for (int b = 0; b < 1024; ++b)
    {
        float sum = 0.0f, weights = 0.0f;
        for (int d = -radius; d <= radius; ++d)
        {
            const int i = b + d;
            if (i < 0 || i > 1023)
                continue;
            const float w = std::exp (-0.5f * (float) (d * d) / 9.0f);
            sum += w * raw[(size_t) i];
            weights += w;
        }
        spectrum[(size_t) b] += level * (0.5f + sum / weights);
    }
}

inline Spectrum toneSpectrum (std::initializer_list<double> pitches, double rateHz, const ToneShape& shape = {})
{
    Spectrum spectrum {};
    addNoiseFloor (spectrum);
    for (const double p : pitches)
        addTone (spectrum, p, rateHz, shape);
    return spectrum;
}
} // namespace fixtures
