#pragma once

// Hand-built salience workspaces for tests of the operations that read one: peak regions laid
// out by hand, harmonic bins and levels set per pitch, everything else zero.

#include "analysis/SalienceWorkspace.h"

#include <cmath>
#include <initializer_list>
#include <memory>

namespace fixtures
{
struct RegionSpec
{
    int start, peak, end; // bins; end exclusive
};

/** A zeroed workspace holding the given peak regions (in order) and their map. */
inline std::unique_ptr<SalienceWorkspace> workspaceWithRegions (std::initializer_list<RegionSpec> regions)
{
    auto ws = std::make_unique<SalienceWorkspace>();
    resetSalienceWorkspace (*ws);
    int w = 0;
    for (const auto& region : regions)
    {
        ws->peakBins.push_back (region.peak);
        ws->peakStart.push_back (region.start);
        ws->peakEnd.push_back (region.end);
        for (int b = region.start; b < region.end; ++b)
            ws->peakOfBin[b] = w;
        ++w;
    }
    return ws;
}

/** Regions of `width` bins side by side from bin 0 up to the top, peaks in their middle. */
inline std::unique_ptr<SalienceWorkspace> workspaceWithEvenRegions (int width)
{
    auto ws = workspaceWithRegions ({});
    for (int start = 0, w = 0; start < SalienceWorkspace::numBins; start += width, ++w)
    {
        const int end = std::min (start + width, (int) SalienceWorkspace::numBins);
        ws->peakBins.push_back ((start + end) / 2);
        ws->peakStart.push_back (start);
        ws->peakEnd.push_back (end);
        for (int b = start; b < end; ++b)
            ws->peakOfBin[b] = w;
    }
    return ws;
}

/** Sets harmonics 1.. of a pitch to the given bins (the rest 0). */
inline void setHarmonicBins (SalienceWorkspace& ws, int pitch, std::initializer_list<int> bins)
{
    int k = 0;
    for (auto& entry : ws.harmonicBins[pitch])
        entry = 0;
    for (const int bin : bins)
        ws.harmonicBins[pitch][++k] = bin;
}

/** Sets a pitch's harmonic bins to floor(k f0 + 0.5), 0 where that lies above bin 1023. */
inline void setHarmonicSeries (SalienceWorkspace& ws, int pitch, float f0)
{
    ws.harmonicBins[pitch][0] = 0;
    for (int k = 1; k <= SalienceWorkspace::numHarmonics; ++k)
    {
        const int bin = (int) std::floor ((float) k * f0 + 0.5f);
        ws.harmonicBins[pitch][k] = bin <= 1023 ? bin : 0;
    }
}
} // namespace fixtures
