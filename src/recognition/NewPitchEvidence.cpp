/*
 * Tests a pitch, or a whole pitch set, against one frame's sharpened spectrum. The dip ratio and
 * the peak share are combined into a single verdict on one pitch, which fails if either is too
 * low; the coverage test stands apart and judges the set. Nothing is kept between calls, so the
 * workspace must already hold the frame's harmonic bins, masks and band peaks.
 */
#include "recognition/NewPitchEvidence.h"

#include "analysis/PitchCandidateTests.h"
#include "model/PitchSet.h"

#include <algorithm>
#include <cstdlib>

namespace
{
using WS = SalienceWorkspace;

constexpr float cleanNeighbourRatio = 2.0f; // neighbours at most this much stronger: clean
constexpr int explainedDipBins = 10;        // another pitch's harmonic this close explains a dip
constexpr float coveredShare = 0.75f;
constexpr float requiredDips = 1.75f; // clean harmonics per counted dip, halved
constexpr float requiredPeakShare = 0.499f;

/** The sharpened spectrum at a bin; 0 outside the spectrum. */
float sharpenedAt (const WS& ws, int bin) noexcept
{
    return bin >= 0 && bin < WS::numBins ? ws.sharpenedSpectrum[bin] : 0.0f;
}

/** Whether some pitch of the set other than `pitch` has a harmonic within 10 bins of `bin`. */
bool isNearOtherHarmonic (const WS& ws, int pitch, uint64_t pitchSet, int bin) noexcept
{
    for (int q = PitchSet::lowestPitch; q <= PitchSet::highestPitch; ++q)
    {
        if (q == pitch || ! PitchSet::contains (pitchSet, q))
            continue;

        for (int h = 1; h <= WS::numHarmonics; ++h)
        {
            const int other = ws.harmonicBins[q][h];
            if (other != 0 && std::abs (other - bin) <= explainedDipBins)
                return true;
        }
    }
    return false;
}
} // namespace

float countHarmonicDips (const SalienceWorkspace& ws, int pitch, uint64_t pitchSet) noexcept
{
    if (! WS::isTablePitch (pitch))
        return 0.0f;

    const auto& bins = ws.harmonicBins[pitch];
    const auto valueAt = [&] (int harmonic) { return sharpenedAt (ws, bins[harmonic]); };

    int clean = 0, counted = 0;
    for (int h = 1; h <= WS::numHarmonics; ++h)
    {
        const int b = bins[h];
        if (b == 0)
            continue;

        const float x = sharpenedAt (ws, b);
        float neighbour;
        if (h == 1)
            neighbour = std::min (valueAt (2), valueAt (3));
        else if (h == WS::numHarmonics)
            neighbour = valueAt (h - 1);
        else
            neighbour = std::min (valueAt (h - 1), valueAt (h + 1));

        // The weaker neighbour decides, so an inner harmonic is a dip only when both sides are
        // more than twice as strong: 1.0 between 1.5 and 9.0 is clean, between 2.5 and 9.0 a dip.
        // A dip explained by another pitch adds to neither count.
        if (neighbour <= cleanNeighbourRatio * x)
            ++clean;
        else if (pitchSet == 0 || ! isNearOtherHarmonic (ws, pitch, pitchSet, b))
            ++counted;
    }

    // Relies on float division by zero: no counted dip gives infinity, and 0/0 gives NaN, which is
    // not below any threshold. Otherwise 7 clean and 2 counted dips give 1.75, just enough, while
    // 6 and 2 give 1.5.
    return (float) clean / (2.0f * (float) counted);
}

bool isModelCoverageShort (const SalienceWorkspace& ws, uint64_t pitchSet) noexcept
{
    float model[WS::maxRegions] {};
    buildPitchSetModel (ws, model, pitchSet);

    float modelSum = 0.0f, peakSum = 0.0f;
    const int numRegions = std::min (ws.getNumRegions(), WS::maxRegions);

    for (int w = 0; w < WS::maxRegions; ++w)
    {
        // Every band's model counts, even where the peak is masked, but peaks count only in bands
        // the model covers. Models 0.6 and 0.2 over peaks 1.0 and 0.2 give 0.67, which is short.
        modelSum += model[w];
        if (w >= numRegions || ! (model[w] > 0.0f))
            continue;

        const int peak = ws.peakBins[(size_t) w];
        if (peak >= 0 && peak < WS::numBins && ! (ws.maskedBins[peak] > 0.0f))
            peakSum += ws.sharpenedSpectrum[peak];
    }

    if (peakSum != 0.0f)
        return modelSum / peakSum < coveredShare;
    return ! (modelSum > 0.0f);
}

float harmonicPeakShare (const SalienceWorkspace& ws, int pitch) noexcept
{
    if (! WS::isTablePitch (pitch))
        return 0.0f;

    int good = 0, bad = 0;
    for (int h = 1; h <= WS::numHarmonics; ++h)
    {
        const int b = ws.harmonicBins[pitch][h];
        if (b == 0)
            break;

        if (ws.maskedBins[b] > 0.0f)
        {
            // A masked harmonic stays in the total, so it lowers the share.
            ++bad;
            continue;
        }

        const float y = sharpenedAt (ws, b);
        const float below = sharpenedAt (ws, b - 1), below2 = sharpenedAt (ws, b - 2);
        const float above = sharpenedAt (ws, b + 1), above2 = sharpenedAt (ws, b + 2);

        // The second alternatives look one bin further, so a small bump on a climb is still a
        // slope: 1, 2, 3, 2.5, 4 counts as bad. A falling slope such as 5, 4, 3, 2, 1 counts as
        // good.
        const bool risingAfter = y < above || (below < y && above < above2);
        const bool risingBefore = below < y || below2 < below;
        if (risingAfter && risingBefore)
            ++bad;
        else
            ++good;
    }

    return good + bad > 0 ? (float) good / (float) (good + bad) : 1.0f;
}

bool lacksHarmonicEvidence (const SalienceWorkspace& ws, int pitch, uint64_t pitchSet) noexcept
{
    // A pitch outside the table gets a dip ratio of 0 and so lacks evidence. Exactly half good
    // harmonics pass the share test, 5 of 11 do not.
    return countHarmonicDips (ws, pitch, pitchSet) < requiredDips || harmonicPeakShare (ws, pitch) < requiredPeakShare;
}
