/*
 * Keeps a circular history of one value per pitch. A push moves the ring's single write position
 * forward and overwrites the oldest frame for every pitch, so reads count back from that position.
 * The level sums of a frame are gathered for all pitches first and then pushed, which advances
 * each of the first five rings by exactly one frame.
 */
#include "recognition/TemporalTracking.h"

#include "analysis/SalienceWorkspace.h"

#include <algorithm>

void PitchHistoryRing::push (const float* values) noexcept
{
    newest = (newest + 1) % numFrames;
    for (int i = 0; i < numPitches; ++i)
        value[(size_t) i][(size_t) newest] = values[i];
}

void PitchHistoryRing::pushZeros() noexcept
{
    newest = (newest + 1) % numFrames;
    for (auto& pitchFrames : value)
        pitchFrames[(size_t) newest] = 0.0f;
}

float PitchHistoryRing::valueAt (int pitch, int framesBack) const noexcept
{
    const int index = pitch - lowestPitch;
    if (index < 0 || index >= numPitches)
        return 0.0f;

    // A remainder can be negative in C++, so numFrames is added before the second one: newest 3
    // and framesBack 5 give -2, then slot 18.
    const int slot = ((newest - framesBack) % numFrames + numFrames) % numFrames;
    return value[(size_t) index][(size_t) slot];
}

void TemporalTracking::clearRings (int ringCount) noexcept
{
    const int count = std::clamp (ringCount, 0, numRings);
    for (int r = 0; r < count; ++r)
        for (int frame = 0; frame < PitchHistoryRing::numFrames; ++frame)
            rings[(size_t) r].pushZeros();
}

void TemporalTracking::pushLevelSums (const SalienceWorkspace& ws, const float* magnitudes, const float* roots,
                                      const float* logs, int summedHarmonics) noexcept
{
    using Frame = std::array<float, PitchHistoryRing::numPitches>;
    std::array<Frame, LevelRing::count> sums {};
    const int lastHarmonic = std::clamp (summedHarmonics, 1, SalienceWorkspace::numHarmonics);

    for (int p = PitchHistoryRing::lowestPitch; p < PitchHistoryRing::lowestPitch + PitchHistoryRing::numPitches; ++p)
    {
        const auto& bins = ws.harmonicBins[p];
        const auto i = (size_t) (p - PitchHistoryRing::lowestPitch);

        for (int h = 1; h <= lastHarmonic; ++h)
        {
            const int b = bins[h];
            if (b <= 0)
                continue;

            sums[LevelRing::logs][i] += logs[b];
            sums[LevelRing::roots][i] += roots[b];
            sums[LevelRing::magnitudes][i] += magnitudes[b];
            sums[LevelRing::sharpened][i] += ws.sharpenedSpectrum[b];

            const int below = bins[h - 1];
            // The upper neighbour may lie past lastHarmonic: with summedHarmonics 5, harmonic 5
            // still looks at the bin of harmonic 6. The highest harmonic of the table has no entry
            // above it, so the 0 keeps it out of the valley sum.
            const int above = h < SalienceWorkspace::numHarmonics ? bins[h + 1] : 0;
            if (below > 0 && above > 0)
                sums[LevelRing::valleys][i] += std::min ({ roots[below], roots[b], roots[above] });
        }
    }

    for (int r = 0; r < LevelRing::count; ++r)
        rings[(size_t) r].push (sums[(size_t) r].data());
}
