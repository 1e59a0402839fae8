/*
 * Answers two questions about one frame without changing its workspace. The harmonic profile
 * samples the root spectrum at multiples of the pitch's estimated fundamental, then limits the
 * samples by the spectrum one fundamental away. The set score compares the energy under a model of
 * the set with the energy of nearby unmodelled regions, both averaged per region rather than per
 * bin.
 */
#include "analysis/PitchSetScoring.h"

#include "analysis/PitchCandidateTests.h"

#include <algorithm>
#include <cmath>

namespace
{
using WS = SalienceWorkspace;
constexpr int neighbourRegions = 6; // regions either side that count as a modelled region's surround

float sumOfRegion (const WS& ws, int region) noexcept
{
    int start, end;
    ws.getRegionBins (region, start, end);
    float sum = 0.0f;
    for (int b = start; b < end; ++b)
        sum += ws.rootSpectrum[b];
    return sum;
}
} // namespace

void computeHarmonicProfile (const SalienceWorkspace& ws, int pitch,
                             float (&levels)[SalienceWorkspace::harmonicEntries],
                             float (&profile)[SalienceWorkspace::harmonicEntries]) noexcept
{
    std::fill (levels, levels + WS::harmonicEntries, 0.0f);
    std::fill (profile, profile + WS::harmonicEntries, 0.0f);

    const float* r = ws.rootSpectrum;
    const float f0 = estimateF0 (ws, pitch);

    for (int k = 1; k <= WS::numHarmonics; ++k)
    {
        const int bin = WS::nearestBin ((float) k * f0);
        if (bin >= 1 && bin <= WS::lastBin)
            profile[k] = r[bin];
    }

    // A harmonic counts at most as much as the larger of the spectrum one fundamental below and
    // one above it; one whose upper neighbour lies beyond the spectrum keeps its value.
    for (int k = 1; k <= WS::numHarmonics; ++k)
    {
        const float position = (float) k * f0;
        const int bin = WS::nearestBin (position);
        const int upper = WS::nearestBin (position + f0);
        if (bin < 1 || bin > WS::lastBin || upper > WS::lastBin)
            continue;

        // The limit is read from r, not from profile, so limiting one harmonic does not affect the
        // next. A harmonic of 0.9 with 0.2 below and 0.5 above becomes 0.5.
        const int lower = std::max (0, WS::nearestBin (position - f0));
        profile[k] = std::min (profile[k], std::max (r[lower], r[upper]));
    }
}

float scorePitchSet (const SalienceWorkspace& ws, uint64_t pitchSet) noexcept
{
    float model[WS::maxRegions] {};
    buildPitchSetModel (ws, model, pitchSet);

    bool used[WS::maxRegions] {};
    const int numRegions = std::min (ws.getNumRegions(), (int) WS::maxRegions);

    float explained = 0.0f;
    int numExplained = 0;
    for (int w = 0; w < numRegions; ++w)
    {
        const float m = model[w];
        if (! (m > 0.0f))
            continue;

        int start, end;
        ws.getRegionBins (w, start, end);
        // A bin counts up to the model's level: with m at 0.5, bins of 0.3 and 0.8 add 0.3 + 0.5.
        for (int b = start; b < end; ++b)
            explained += std::min (m, ws.rootSpectrum[b]);

        ++numExplained;
        used[w] = true;
    }

    float surround = 0.0f;
    int numSurround = 0;
    const auto addNeighbour = [&] (int region) {
        // Modelled regions never count as surround, and a region within reach of two harmonics
        // counts once.
        if (used[region])
            return;
        surround += sumOfRegion (ws, region);
        ++numSurround;
        used[region] = true;
    };

    // Needs its own pass: used must already mark every modelled region, or one explained by a
    // higher harmonic would count as surround of a lower one.
    for (int w = 0; w < numRegions; ++w)
    {
        if (! (model[w] > 0.0f))
            continue;

        for (int j = w - 1; j >= std::max (0, w - neighbourRegions); --j)
            addNeighbour (j);
        for (int j = w + 1; j <= std::min (numRegions - 1, w + neighbourRegions); ++j)
            addNeighbour (j);
    }

    if (! (explained > 0.0f))
        return 0.0f;
    if (! (surround > 0.0f))
        return 1.0f;

    // Explained 6 over 3 regions and surround 4 over 4 give 2 / (2 + 1) = 0.67. The returns above
    // rule out a zero count here.
    const float meanExplained = explained / (float) numExplained;
    const float meanSurround = surround / (float) numSurround;
    return meanExplained / (meanExplained + meanSurround);
}
