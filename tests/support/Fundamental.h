#pragma once

// Measures the fundamental of a stretch of sound near an expected pitch, from its spectrum.
// Searching only near the expected pitch keeps a strong second partial from being taken for the
// fundamental. Pure functions; their loops are compiled optimised (Fundamental.cpp), as the tests
// around them are not.

#include <cmath>
#include <vector>

namespace fixtures
{
struct Fundamental
{
    double hz = 0.0;
    double magnitude = 0.0; // the windowed spectrum's magnitude at the peak
};

inline double midiToHz (double pitch)
{
    return 440.0 * std::pow (2.0, (pitch - 69.0) / 12.0);
}

inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

/** The frequency of the strongest partial within a semitone of expectedHz in samples[0 .. count)
    taken at `rate`: a Hann-windowed spectrum evaluated every cent across the semitone either
    side, refined by a parabola through the peak. For an instrument's note searched near its
    pitch this is the fundamental, its first partial, even where the higher partials of a piano
    string lie sharp of its multiples. A zero result when the stretch holds fewer than four
    periods, is silent, or has no peak inside the search range. */
Fundamental measureFundamental (const float* samples, int count, double rate, double expectedHz);

/** The same over several channels of one stretch, from the sum of their power spectra (the
    magnitude is its root). Where the channels carry independent phases of one partial (a pad's
    two read heads), a partial fading in one within the stretch rarely fades in the other. */
Fundamental measureFundamental (const std::vector<const float*>& channels, int count, double rate, double expectedHz);

/** The root mean square of samples[0 .. count). */
double rms (const float* samples, int count);
} // namespace fixtures
