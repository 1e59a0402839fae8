#include "analysis/PitchCandidateTests.h"

#include "model/PitchSet.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
using WS = SalienceWorkspace;
constexpr int maxSetPitches = 6;
constexpr int maxMedianValues = 29;

constexpr float candidateAboveRatio = 1.05f;
constexpr float plausibleAboveRatio = 1.0f;
constexpr float requiredLargestRatio = 1.2f;
constexpr float requiredAboveShare = 0.7f;
constexpr float requiredOctaveEnergyRatio = 0.9f;
constexpr int octaveRatioTopPitchOffset = 19;
constexpr float combRatioCap = 10.0f;
constexpr double semitoneRatio = 1.05946309436;
constexpr float attributionClaimFactor = 0.7f;
constexpr float lastHarmonicFloor = 0.01f;

constexpr int rowOther = 0;
constexpr int rowAbove = 1;
constexpr int rowEnclosed = 2;

constexpr int openStrings[FingeringChoice::numStrings] { 40, 45, 50, 55, 59, 64 };
constexpr int belowOpenStringPenalty = 6;

int harmonicBin (const WS& ws, int pitch, int harmonic) noexcept
{
    return ws.harmonicBins[pitch][harmonic];
}

/** The root spectrum at a bin taken from the harmonic tables (always 0..1023, checked anyway). */
float rootAt (const WS& ws, int bin) noexcept
{
    return ws.rootSpectrum[std::clamp (bin, 0, WS::lastBin)];
}

float sharpenedAt (const WS& ws, int bin) noexcept
{
    return ws.sharpenedSpectrum[std::clamp (bin, 0, WS::lastBin)];
}

bool isUsable (const WS& ws, int bin) noexcept
{
    return ! (ws.maskedBins[bin] > 0.0f);
}

/** A ratio capped at 10; a ratio that is not a number stays one, so it fails every comparison. */
float capRatio (float ratio) noexcept
{
    return ratio > combRatioCap ? combRatioCap : ratio;
}

//==============================================================================
struct HarmonicWalk
{
    int above = 0;
    int below = 0;
    float largestRatio = 0.0f;

    bool passes() const noexcept
    {
        return largestRatio > requiredLargestRatio
               && 2.0f * (float) above / (float) (above + below) > requiredAboveShare;
    }
};

/** Counts the pitch's harmonics whose limited level stands above the envelope. */
HarmonicWalk walkHarmonicsAgainstEnvelope (const WS& ws, int pitch, float aboveRatio) noexcept
{
    HarmonicWalk walk;

    for (int h = 1; h <= WS::numHarmonics; ++h)
    {
        const int bin = harmonicBin (ws, pitch, h);
        if (bin == 0)
            break;

        const float level = ws.limitedLevels[pitch][h];
        const float reference = ws.envelope[bin];

        if (reference > 0.0f)
        {
            const float ratio = level / reference;
            if (ratio > aboveRatio)
                ++walk.above;
            else
                ++walk.below;

            if (ratio > walk.largestRatio)
                walk.largestRatio = ratio;
        }
        else if (level > 0.0f)
        {
            ++walk.above;
        }
        else
        {
            ++walk.below;
        }

        if (walk.largestRatio > requiredLargestRatio && walk.above > 1 && walk.below < walk.above / 2)
            break;
    }

    return walk;
}

/** Median ratio of the root spectrum at h*f to the positions h*f -/+ spacing, h = 1..11. */
float subharmonicRatio (const WS& ws, int pitch, float spacing) noexcept
{
    const float f = estimateF0 (ws, pitch);
    float ratios[2 * WS::numHarmonics];
    int count = 0;

    for (int h = 1; h <= WS::numHarmonics; ++h)
    {
        const float position = (float) h * f;
        const int bin = WS::nearestBin (position);
        if (bin < 1 || bin > WS::lastBin)
            continue;

        const int lower = WS::nearestBin (position - spacing);
        if (lower >= 1)
            ratios[count++] = ws.rootSpectrum[bin] / ws.rootSpectrum[lower];

        const int upper = WS::nearestBin (position + spacing);
        if (upper <= WS::lastBin)
            ratios[count++] = ws.rootSpectrum[bin] / ws.rootSpectrum[upper];
    }

    return medianOf (ratios, count);
}

/** Median over h = 3..11 of the root spectrum at h*f against the position a semitone below (or
    above) it, the scaled position computed in double precision. */
float semitoneContrast (const WS& ws, int pitch, bool below) noexcept
{
    const float f = estimateF0 (ws, pitch);
    float ratios[WS::numHarmonics];
    int count = 0;

    for (int h = 3; h <= WS::numHarmonics; ++h)
    {
        const int bin = WS::nearestBin ((float) h * f);
        const double position = (double) h * (double) f;
        const int other = (int) std::floor ((below ? position / semitoneRatio : position * semitoneRatio) + 0.5);
        const int lower = below ? other : bin;
        const int upper = below ? bin : other;

        if (lower >= 1 && upper <= WS::lastBin && lower <= upper)
            ratios[count++] = ws.rootSpectrum[bin] / ws.rootSpectrum[other];
    }

    return medianOf (ratios, count);
}

/** Sum of the root spectrum at nearest(m * f / divisor) for m = first..last, skipping positions
    above the spectrum. */
float combSum (const WS& ws, float f, int first, int last, float divisor) noexcept
{
    float sum = 0.0f;
    for (int m = first; m <= last; ++m)
    {
        const int bin = WS::nearestBin ((float) m * f / divisor);
        if (bin >= 0 && bin <= WS::lastBin)
            sum += ws.rootSpectrum[bin];
    }
    return sum;
}

struct CombRatios
{
    float half[6] {};  // r_k, k = 1..5
    float third[6] {}; // q_k, k = 1..5

    float productHalf() const noexcept { return half[1] * half[2] * half[3] * half[4] * half[5]; }
    float productThird() const noexcept { return third[1] * third[2] * third[3] * third[4] * third[5]; }
};

/** How empty the spectrum is between the pitch's harmonics, against a fundamental an octave
    (half) or a twelfth (third) lower. Near 2 (3) when empty, near 1 when the lower note would
    explain the spectrum as well. */
CombRatios combRatios (const WS& ws, int pitch) noexcept
{
    CombRatios ratios;
    const float f = estimateF0 (ws, pitch);

    for (int k = 1; k <= 5; ++k)
    {
        const float own = combSum (ws, f, k, WS::numHarmonics, 1.0f);
        ratios.half[k] = pitch >= 52 ? capRatio (own / (combSum (ws, f, 2 * k - 1, 22, 2.0f) / 2.0f)) : combRatioCap;
        ratios.third[k] = pitch >= 59 ? capRatio (own / (combSum (ws, f, 3 * k - 1, 34, 3.0f) / 3.0f)) : combRatioCap;
    }

    return ratios;
}

/** Own evidence of a pitch in the position of its cache row; true when it passes. */
bool hasOwnEvidence (const WS& ws, int p, int row) noexcept
{
    if (! (passesOctaveCheck (ws, p) >= 0.5f))
        return false;

    if (! walkHarmonicsAgainstEnvelope (ws, p, plausibleAboveRatio).passes())
        return false;

    if (! (octaveEnergyRatio (ws, p) > requiredOctaveEnergyRatio))
        return false;

    const auto c = combRatios (ws, p);
    const float* r = c.half;
    const float* q = c.third;

    if (row == rowAbove)
    {
        if (! (r[2] >= 1.03f && r[1] >= 1.02f && r[3] >= 1.0f && q[3] >= 1.0f && q[2] >= 1.05f
               && c.productHalf() >= 1.2f && q[1] >= 1.05f && c.productThird() >= 1.2f))
            return false;

        if (! (intervalGain (ws, p, 7) >= 0.1f && intervalGain (ws, p, 12) >= 0.15f
               && intervalGain (ws, p, 19) >= 0.15f))
            return false;

        if (! (semitoneContrast (ws, p, true) >= 1.1f && semitoneContrast (ws, p, false) >= 1.1f))
            return false;

        return subharmonicRatioTwoThirds (ws, p) >= 1.2f && subharmonicRatioHalf (ws, p) >= 1.2f
               && subharmonicRatioThird (ws, p) >= 1.2f;
    }

    if (row == rowEnclosed)
    {
        if (! (r[3] >= 0.95f && q[3] >= 0.95f))
            return false;
    }
    else if (! (r[3] >= 0.95f && q[3] >= 0.95f && r[1] >= 1.01f && r[2] >= 1.02f && q[2] >= 1.03f
                && c.productHalf() >= 1.2f && q[1] >= 1.03f && c.productThird() >= 1.2f))
    {
        return false;
    }

    return subharmonicRatioTwoThirds (ws, p) >= 1.1f && subharmonicRatioHalf (ws, p) >= 1.1f
           && subharmonicRatioThird (ws, p) >= 1.1f;
}

/** Ratio of the root spectrum at the pitch's own positions c = nearest(n*h*f/n) to the mean of
    the positions a 1/n of f either side, over the harmonics whose bin the map gives to the pitch;
    10 when none qualifies. */
float setContrast (const WS& ws, int p, const int32_t (&map)[WS::numBins], float divisor) noexcept
{
    const float f = estimateF0 (ws, p);
    const int n = (int) divisor;
    float numerator = 0.0f;
    float denominator = 0.0f;
    bool any = false;

    for (int h = 1; h <= WS::numHarmonics; ++h)
    {
        const int lo = WS::nearestBin ((float) (n * h - 1) * f / divisor);
        const int hi = WS::nearestBin ((float) (n * h + 1) * f / divisor);
        const int bin = WS::nearestBin ((float) (n * h) * f / divisor);

        if (lo < 1 || hi > WS::lastBin || bin < 0 || bin > WS::lastBin || map[bin] != p)
            continue;

        numerator += ws.rootSpectrum[bin];
        denominator += (ws.rootSpectrum[lo] + ws.rootSpectrum[hi]) / 2.0f;
        any = true;
    }

    return any ? numerator / denominator : combRatioCap;
}

} // namespace

//==============================================================================
float estimateF0 (const SalienceWorkspace& ws, int pitch) noexcept
{
    if (! WS::isTablePitch (pitch))
        return 0.0f;

    for (int h = WS::numHarmonics; h >= 1; --h)
        if (const int bin = harmonicBin (ws, pitch, h); bin != 0)
            return (float) bin / (float) h;

    return 0.0f;
}

float medianOf (const float* values, int count) noexcept
{
    if (count <= 0 || count > maxMedianValues)
        return 0.0f;

    float sorted[maxMedianValues + 1];
    std::copy (values, values + count, sorted);
    if (count % 2 == 0)
        sorted[count++] = FLT_MAX;

    // Insertion sort: bounded whatever the values (a NaN only ends up somewhere).
    for (int i = 1; i < count; ++i)
    {
        const float value = sorted[i];
        int j = i;
        while (j > 0 && sorted[j - 1] > value)
        {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = value;
    }

    return sorted[count / 2];
}

float subharmonicRatioTwoThirds (const SalienceWorkspace& ws, int pitch) noexcept
{
    return subharmonicRatio (ws, pitch, 2.0f * estimateF0 (ws, pitch) / 3.0f);
}

float subharmonicRatioHalf (const SalienceWorkspace& ws, int pitch) noexcept
{
    return subharmonicRatio (ws, pitch, estimateF0 (ws, pitch) / 2.0f);
}

float subharmonicRatioThird (const SalienceWorkspace& ws, int pitch) noexcept
{
    return subharmonicRatio (ws, pitch, estimateF0 (ws, pitch) / 3.0f);
}

float passesOctaveCheck (const SalienceWorkspace& ws, int pitch) noexcept
{
    if (! WS::isTablePitch (pitch))
        return 0.0f;

    const auto S = [&] (int h) { return rootAt (ws, harmonicBin (ws, pitch, h)); };
    const auto sharp = [&] (int h) { return sharpenedAt (ws, harmonicBin (ws, pitch, h)); };

    if (0.5f * std::max (sharp (2), sharp (3)) > sharp (1) + sharp (5) + sharp (7))
        return 0.0f;

    if (! (std::min (S (2), S (3)) > 2.0f * S (1)))
        return 1.0f;

    if (std::min (S (6), S (8)) > 1.2f * S (7) && std::min (S (8), S (10)) > 1.2f * S (9))
        return 0.0f;

    return 1.0f;
}

float octaveEnergyRatio (const SalienceWorkspace& ws, int pitch) noexcept
{
    if (! WS::isTablePitch (pitch) || pitch + octaveRatioTopPitchOffset > WS::highestPitch)
        return 1.0f;

    float own = 0.0f;
    for (int h = 1; h <= WS::numHarmonics; ++h)
        own += rootAt (ws, harmonicBin (ws, pitch, h));

    float higher = 0.0f;
    for (int h = 1; h <= 8; ++h)
        higher += rootAt (ws, harmonicBin (ws, pitch + 12, h));
    for (const int h : { 1, 3, 5 })
        higher += rootAt (ws, harmonicBin (ws, pitch + octaveRatioTopPitchOffset, h));

    return own / higher;
}

bool isPitchCandidate (const SalienceWorkspace& ws, int pitch, float threshold) noexcept
{
    if (! PitchSet::isSetPitch (pitch))
        return false;

    const auto walk = walkHarmonicsAgainstEnvelope (ws, pitch, candidateAboveRatio);
    if (! (walk.largestRatio > requiredLargestRatio))
        return false;

    return walk.passes() && threshold < subharmonicRatioTwoThirds (ws, pitch)
           && threshold < subharmonicRatioHalf (ws, pitch) && threshold < subharmonicRatioThird (ws, pitch)
           && passesOctaveCheck (ws, pitch) >= 0.5f && octaveEnergyRatio (ws, pitch) > requiredOctaveEnergyRatio;
}

void attributeHarmonicEnergy (const SalienceWorkspace& ws, uint64_t pitchSet, HarmonicBinTable& ownedBins,
                              HarmonicLevelTable& amplitudes) noexcept
{
    for (int p = WS::lowestPitch; p <= WS::highestPitch; ++p)
    {
        std::fill (ownedBins[p], ownedBins[p] + WS::harmonicEntries, 0);
        std::fill (amplitudes[p], amplitudes[p] + WS::harmonicEntries, 0.0f);
    }

    const float* S = ws.rootSpectrum;
    float claimed[WS::numBins] {};
    int32_t owner[WS::numBins] {};

    int pitches[maxSetPitches];
    const int count = PitchSet::listHighestFirst (pitchSet, pitches, maxSetPitches);

    for (int i = 0; i < count; ++i)
    {
        const int q = pitches[i];
        for (int h = 1; h <= WS::numHarmonics; ++h)
        {
            const int c = harmonicBin (ws, q, h);
            if (c == 0)
                continue;

            const float t = S[c];
            if (! (attributionClaimFactor * t > claimed[c]))
                continue;

            claimed[c] = t;
            int start, end;
            ws.getRegionBins (ws.getRegionOfBin (c), start, end);
            for (int w = start; w < end; ++w)
            {
                claimed[w] = std::min (t, S[w]);
                if (h % 2 == 1)
                    owner[w] = q;
            }
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const int q = pitches[i];
        for (int h = 1; h <= WS::numHarmonics; ++h)
        {
            const int c = harmonicBin (ws, q, h);
            if (c != 0 && (h == 1 || owner[c] == q))
                ownedBins[q][h] = c;
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const int q = pitches[i];
        float a[WS::harmonicEntries] {};

        for (int h = 1; h <= WS::numHarmonics; ++h)
        {
            const int c = harmonicBin (ws, q, h);
            if (c == 0)
                break;
            if (h != 1 && owner[c] != q)
                continue;

            a[h] = S[ownedBins[q][h]];

            // Bridge the harmonics another pitch owns by a straight line to each later own one.
            for (int k = h + 1; k <= WS::numHarmonics; ++k)
            {
                const int ck = harmonicBin (ws, q, k);
                if (ck == 0)
                    break;

                float w;
                if (k == WS::numHarmonics)
                    w = lastHarmonicFloor;
                else if (owner[ck] == q)
                    w = S[ownedBins[q][k]];
                else
                    continue;

                a[k] = w;
                for (int m = h + 1; m < k; ++m)
                    a[m] = std::max (a[m], a[h] + (w - a[h]) * (float) (m - h) / (float) (k - h));
            }
        }

        for (int h = 0; h <= WS::numHarmonics; ++h)
            amplitudes[q][h] = std::min (S[harmonicBin (ws, q, h)], a[h]);
    }
}

void mapHarmonicOwners (const SalienceWorkspace& ws, const int* pitches, int count,
                        int32_t (&ownerMap)[SalienceWorkspace::numBins]) noexcept
{
    std::fill (ownerMap, ownerMap + WS::numBins, 0);

    for (int i = 0; i < count; ++i)
    {
        const int q = pitches[i];
        if (! WS::isTablePitch (q))
            continue;

        for (int h = 1; h <= WS::numHarmonics; ++h)
        {
            const int c = harmonicBin (ws, q, h);
            if (c == 0)
                continue;

            const int32_t mark = (c < WS::numBins && ownerMap[c] == 0) ? q : -1;
            int start, end;
            ws.getRegionBins (ws.getRegionOfBin (c), start, end);
            std::fill (ownerMap + start, ownerMap + end, mark);
        }
    }
}

float unsharedHarmonicLevel (const SalienceWorkspace& ws, int pitch,
                             const int32_t (*ownerMap)[SalienceWorkspace::numBins]) noexcept
{
    if (! WS::isTablePitch (pitch))
        return 0.0f;

    float sum = 0.0f;
    for (int h = 1; h <= WS::numHarmonics; ++h)
    {
        const int bin = harmonicBin (ws, pitch, h);
        if (bin == 0)
            break;
        if (ownerMap == nullptr || (*ownerMap)[bin] == 0)
            sum += ws.harmonicLevels[pitch][h];
    }
    return sum;
}

namespace
{
/** Raises the region maxima to the regionLevels of the pitch's unmasked harmonics. */
void raiseRegionMaxima (const WS& ws, int pitch, float* maxima) noexcept
{
    if (! WS::isTablePitch (pitch))
        return;

    for (int h = 1; h <= WS::numHarmonics; ++h)
    {
        const int bin = harmonicBin (ws, pitch, h);
        if (bin == 0)
            break;
        if (! isUsable (ws, bin))
            continue;

        float& entry = maxima[ws.getRegionOfBin (bin)];
        entry = std::max (entry, ws.regionLevels[pitch][h]);
    }
}

float sumOfRegions (const float* maxima) noexcept
{
    float sum = 0.0f;
    for (int w = 0; w < WS::maxRegions; ++w)
        sum += maxima[w];
    return sum;
}
} // namespace

float intervalGain (const SalienceWorkspace& ws, int pitch, int interval) noexcept
{
    float maxima[WS::maxRegions] {};
    raiseRegionMaxima (ws, pitch - interval, maxima);
    const float lower = sumOfRegions (maxima);
    if (lower <= 0.0f)
        return 1.0f;

    raiseRegionMaxima (ws, pitch, maxima);
    return (sumOfRegions (maxima) - lower) / lower;
}

void buildPitchSetModel (const SalienceWorkspace& ws, float (&model)[SalienceWorkspace::maxRegions],
                         uint64_t pitchSet) noexcept
{
    if (PitchSet::size (pitchSet) > maxSetPitches)
        return;

    int pitches[maxSetPitches];
    const int count = PitchSet::listLowestFirst (pitchSet, pitches, maxSetPitches);
    for (int i = 0; i < count; ++i)
        raiseRegionMaxima (ws, pitches[i], model);
}

bool isPitchSetPlausible (SalienceWorkspace& ws, int p, uint64_t otherPitches, bool reattackTest) noexcept
{
    if (! PitchSet::isSetPitch (p))
        return false;

    int others[maxSetPitches];
    const int numOthers = PitchSet::listLowestFirst (otherPitches, others, maxSetPitches);
    const bool isAbove = std::all_of (others, others + numOthers, [p] (int q) { return q < p; });

    // 1. A dominant first candidate alone needs nothing else.
    if (numOthers == 0 && ! reattackTest && ! ws.sortedCandidates.empty() && ws.sortedCandidates[0].pitch == p)
    {
        const float first = ws.sortedCandidates[0].salience;
        const float second = ws.sortedCandidates.size() > 1 ? ws.sortedCandidates[1].salience : 0.0f;
        const float explainable = ws.peakEnergy > 0.0f ? ws.peakEnergy : 0.01f;

        if (first > 1.5f * second && ws.pitchPeakEnergy[p] / explainable > 0.2f)
            return true;
    }

    // 2. Prior.
    if (! reattackTest && ws.pitchFactor[p] < 0.05f)
        return false;

    // 3. Enclosure: a pitch 4..8 below and one from 4 above up to an octave above that one.
    bool isEnclosed = false;
    if (! reattackTest && numOthers >= 2)
        for (int i = 0; i < numOthers && ! isEnclosed; ++i)
            if (const int q = others[i]; q >= p - 8 && q <= p - 4)
                for (int j = 0; j < numOthers && ! isEnclosed; ++j)
                    isEnclosed = others[j] >= p + 4 && others[j] <= q + 12;

    // 4. Relative level against the weakest and the strongest of the others.
    if (numOthers > 0 && ! isEnclosed)
    {
        int weakest = others[0], strongest = others[0];
        for (int i = 1; i < numOthers; ++i)
        {
            if (ws.rawHarmonicSum[others[i]] < ws.rawHarmonicSum[weakest])
                weakest = others[i];
            if (ws.rawHarmonicSum[others[i]] > ws.rawHarmonicSum[strongest])
                strongest = others[i];
        }

        if (ws.rawHarmonicSum[p] < 0.45f * ws.rawHarmonicSum[weakest]
            || ws.rawHarmonicSum[p] < 0.33f * ws.rawHarmonicSum[strongest])
            return false;
    }

    // 5. Own evidence, once per pitch, position and frame.
    const int row = isAbove ? rowAbove : (isEnclosed ? rowEnclosed : rowOther);
    int32_t& cached = ws.plausibilityCache[row][p];
    if (cached == 0)
        cached = hasOwnEvidence (ws, p, row) ? 1 : -1;
    if (cached < 0)
        return false;

    int32_t map[WS::numBins];

    // 6. Set evidence: the spectrum between the pitch's own harmonics must be emptier.
    if (! isEnclosed)
    {
        int listed[maxSetPitches + 1];
        std::copy (others, others + numOthers, listed);
        listed[numOthers] = p;
        mapHarmonicOwners (ws, listed, numOthers + 1, map);

        const float u = p >= 52 ? setContrast (ws, p, map, 2.0f) : combRatioCap;
        const float v = p >= 59 ? setContrast (ws, p, map, 3.0f) : combRatioCap;
        const float m = std::min (u, v);

        if (isAbove)
        {
            if (m < 1.1f)
                return false;
            if (PitchSet::contains (otherPitches, p - 1) && ! (semitoneContrast (ws, p, true) >= 1.4f))
                return false;
            if (PitchSet::contains (otherPitches, p + 1) && ! (semitoneContrast (ws, p, false) >= 1.4f))
                return false;
            if (PitchSet::contains (otherPitches, p - 7) && ! (subharmonicRatioTwoThirds (ws, p) >= 1.33f))
                return false;
            if (PitchSet::contains (otherPitches, p - 12) && ! (subharmonicRatioHalf (ws, p) >= 1.33f))
                return false;
            if (PitchSet::contains (otherPitches, p - 19) && ! (subharmonicRatioThird (ws, p) >= 1.33f))
                return false;
        }
        else if (m < 1.05f)
        {
            return false;
        }
    }

    // 7. Stand-out against the higher notes of the set.
    const bool onlySemitoneNeighbours =
        numOthers <= 2 && std::all_of (others, others + numOthers, [p] (int q) { return q >= p - 1 && q <= p + 1; });

    if (! onlySemitoneNeighbours)
    {
        float maxima[WS::maxRegions] {};
        bool anyHigher = false;
        for (int i = 0; i < numOthers; ++i)
        {
            if (others[i] > p)
            {
                anyHigher = true;
                raiseRegionMaxima (ws, others[i], maxima);
            }
        }

        if (anyHigher)
        {
            const float top = *std::max_element (maxima, maxima + WS::maxRegions);
            float gap = 0.0f;
            for (int h = 1; h <= WS::numHarmonics; ++h)
            {
                const int bin = harmonicBin (ws, p, h);
                if (bin == 0)
                    break;
                if (isUsable (ws, bin))
                    gap = std::max (gap, ws.regionLevels[p][h] - maxima[ws.getRegionOfBin (bin)]);
            }

            if (gap / top < 0.33f)
                return false;
        }
    }

    // 8. Against the semitone neighbours among the accepted candidates.
    if (! ws.isAcceptedCandidate (p))
        return false;

    mapHarmonicOwners (ws, others, numOthers, map);

    const auto unsharedLevel = [&] (int pitch) {
        return unsharedHarmonicLevel (ws, pitch, PitchSet::contains (otherPitches, pitch) ? nullptr : &map);
    };

    const float level = unsharedLevel (p);
    if (level <= 0.0f)
        return false;

    if (ws.isAcceptedCandidate (p - 1) && unsharedLevel (p - 1) >= level)
        return false;

    if (ws.isAcceptedCandidate (p + 1))
        return unsharedLevel (p + 1) < level;

    return true;
}

float fingeringCost (FingeringChoice& best, const std::array<int32_t, FingeringChoice::numStrings>& strings) noexcept
{
    int64_t total = 0;
    for (int s = 0; s < FingeringChoice::numStrings; ++s)
    {
        const int64_t pitch = strings[(size_t) s];
        if (pitch == FingeringChoice::noNote)
            continue;

        const int64_t open = openStrings[s];
        const int64_t distance = pitch >= open ? pitch - open : pitch - open - belowOpenStringPenalty;
        total += distance * distance;
    }

    const float cost = (float) total;
    if (best.cost > cost)
    {
        best.cost = cost;
        best.strings = strings;
    }
    return cost;
}

bool candidateSalienceGreater (const SalienceCandidate& a, const SalienceCandidate& b) noexcept
{
    return a.salience > b.salience;
}

EnvelopeWalk walkHarmonicsAboveEnvelope (const SalienceWorkspace& ws, int pitch, float aboveRatio) noexcept
{
    if (! PitchSet::isSetPitch (pitch))
        return {};

    const auto walk = walkHarmonicsAgainstEnvelope (ws, pitch, aboveRatio);
    return { walk.above, walk.below, walk.largestRatio };
}
