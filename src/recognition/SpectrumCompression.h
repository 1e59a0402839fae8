#pragma once

// The two compressed views of a magnitude spectrum that the recognisers' own measures read: the
// signed square root of every bin, and a log compression that maps 0 to 0 and grows slowly with
// level (negative results are held at 0). Render thread; allocates nothing.

#include <cmath>

namespace spectrum_compression
{
/** Fills roots and logs (numBins each) from magnitudes. */
inline void compress (const float* magnitudes, float* roots, float* logs, int numBins) noexcept
{
    for (int i = 0; i < numBins; ++i)
    {
        const float x = magnitudes[i];
        roots[i] = x >= 0.0f ? std::sqrt (x) : -std::sqrt (-x);
        const double compressed = (std::log ((double) x / 3.0 + 1.0 / M_E) + 1.0) / 1.5;
        logs[i] = compressed > 0.0 ? (float) compressed : 0.0f;
    }
}
} // namespace spectrum_compression
