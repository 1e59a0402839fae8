/*
 * Turns one magnitude spectrum into a ranked list of pitch candidates. The root spectrum is split
 * into peak regions, each region is whitened and sharpened, and a harmonic-sum kernel runs on the
 * result. Tables of each pitch's harmonics then yield its salience, and the strongest pitches that
 * pass the candidate test are accepted. The steps communicate only through the workspace, each
 * reading what earlier ones wrote, so their order in computeHarmonicSalience matters. The lists
 * are reserved up front and cleared per frame.
 */
#include "analysis/SalienceWorkspace.h"

#include "analysis/HarmonicSumKernels.h"
#include "analysis/PitchCandidateTests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The salience and the candidate tests rely on comparisons with NaN and infinity failing or
// succeeding as IEEE arithmetic says; fast-math lets the compiler assume neither exists.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
 #error "The analysis code must not be compiled with -ffast-math or -ffinite-math-only"
#endif

namespace
{
using WS = SalienceWorkspace;

constexpr unsigned int family48kRateHz = 48000;
// Rates from 47801 to 48199 take the 48k kernel; every other rate takes the 44k one.
constexpr long familyRateToleranceHz = 199;

// Envelope windows: bins summed before the first step, and the full window length.
struct MeanWindow
{
    int initialBins;
    int fullLength;
};

// The initial count is about half the full length, which roughly centres the full window on its
// bin: with 9 and 19, bin 10 averages bins 1 to 19.
constexpr MeanWindow shortWindow { 9, 19 };
constexpr MeanWindow mediumWindow { 35, 70 };
constexpr MeanWindow longWindow { 75, 150 };

// The three weights add up to 1, so a flat spectrum has an envelope equal to its own level.
constexpr float shortWeight = 0.5f;
constexpr float mediumWeight = 0.25f;
constexpr float longWeight = 0.25f;

constexpr double leakageFactor = 4.0;
constexpr int bassLowExponentBins = 50; // bass mode: bins below this get a reduced exponent

constexpr float bassCandidateThreshold = 1.1f;
constexpr float guitarCandidateThreshold = 1.0f;
// The weight rises linearly from 0.7 at pitch 40 to 1.0 at pitch 87, so at equal salience a low
// pitch has more trouble reaching the threshold: pitch 40 needs about 1.43 times its value.
constexpr float weightAtPitch40 = 0.7f;
constexpr float weightSlopePerRange = 0.3f;
constexpr float weightPitchRange = 47.0f;

/** Scratch entries in use: one per region, and entry 0 even without regions (every bin outside
    a region counts as region 0). Entries above these are never written. */
int activeRegions (const WS& ws) noexcept
{
    return std::max (1, ws.getNumRegions());
}

/** The entries one pitch's harmonics put into the peak regions: at most one per harmonic. The
    sum runs in region order, as a sum over a zeroed table of every region would. */
class PitchRegionEntries
{
public:
    // Finds the region's entry or adds one that starts at 0, which the += and max of the callers
    // rely on.
    float& operator[] (int region) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (regions[i] == region)
                return values[i];

        // The eleven harmonics of one pitch can add at most eleven regions, so the clamp only
        // guards the arrays.
        const int i = std::min (count++, capacity - 1);
        regions[i] = region;
        values[i] = 0.0f;
        return values[i];
    }

    // Sorts the entries in place, so a reference obtained from operator[] may belong to another
    // region afterwards. The order matters because float addition rounds differently when its
    // terms are rearranged.
    float sumInRegionOrder() noexcept
    {
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && regions[j - 1] > regions[j]; --j)
            {
                std::swap (regions[j - 1], regions[j]);
                std::swap (values[j - 1], values[j]);
            }

        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += values[i];
        return sum;
    }

private:
    static constexpr int capacity = WS::numHarmonics;
    // Left uninitialised on purpose of speed or not, only the first count entries are ever read.
    int regions[capacity];
    float values[capacity];
    int count = 0;
};

float sumOf (const float* values, int count) noexcept
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return sum;
}

// For 3, 1, 2 this is max (1, min (3, 2)) = 2.
float medianOfThree (float a, float b, float c) noexcept
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

/** x raised to a non-negative integer power by repeated squaring. */
double integerPower (double x, int exponent) noexcept
{
    // Exponent 5 is binary 101, so the result collects x and x^4 and skips x^2; exponent 0 gives
    // 1.
    double result = 1.0;
    while (exponent > 0)
    {
        if (exponent & 1)
            result *= x;
        x *= x;
        exponent >>= 1;
    }
    return result;
}

//==============================================================================
void computeRootSpectrum (WS& ws, const float* spectrum) noexcept
{
    for (int b = 0; b < WS::numBins; ++b)
    {
        const float x = spectrum[b];
        // Negative, NaN and infinite magnitudes become 0. A single NaN let through would stay in
        // the running sums of the envelope for all later bins.
        ws.rootSpectrum[b] = (x > 0.0f && std::isfinite (x)) ? std::sqrt (x) : 0.0f;
    }
}

/** Running mean of the root spectrum over a window that grows from the bottom, slides, and stays
    at the last full window at the top. Adds the result times weight into the envelope. */
void addRunningMean (WS& ws, MeanWindow window, float weight) noexcept
{
    const float* r = ws.rootSpectrum;
    double sum = 0.0;
    for (int b = 0; b < window.initialBins; ++b)
        sum += r[b];

    int count = window.initialBins;
    int oldest = 0;
    int next = window.initialBins;

    for (int l = 0; l < WS::numBins; ++l)
    {
        // Adding comes before dropping. At the bottom the window only grows, in the middle it
        // gains and loses one bin per step, and once next reaches the top neither branch runs, so
        // the last mean repeats.
        if (next < WS::numBins)
        {
            sum += r[next++];
            ++count;
        }

        if (count > window.fullLength)
        {
            sum -= r[oldest++];
            --count;
        }

        ws.envelope[l] += weight * (float) (sum / count);
    }
}

void computeEnvelope (WS& ws) noexcept
{
    // The running means are added to the envelope, so it has to start at 0.
    std::fill (ws.envelope, ws.envelope + WS::numBins, 0.0f);
    addRunningMean (ws, shortWindow, shortWeight);
    addRunningMean (ws, mediumWindow, mediumWeight);
    addRunningMean (ws, longWindow, longWeight);
}

/** Scans for peaks and the valleys between them. The lists stop at 199 entries: the region of
    the last kept peak then ends where the first dropped peak's region would have begun. */
void findPeakRegions (WS& ws) noexcept
{
    const float* r = ws.rootSpectrum;
    int valleyEnd = 0;
    int lastRegionEnd = WS::numBins;

    for (int b = 1; b <= WS::numBins - 3; ++b)
    {
        // The valley bin closes the lower region and the next region starts one bin later. For 0,
        // 3, 1, 4, 2 the peaks are bins 1 and 3, and their regions start at bins 0 and 3.
        if (r[b - 1] >= r[b] && r[b + 1] > r[b])
            valleyEnd = b + 1;

        // A top of two equal bins counts as a peak at its first bin; a flat top of three or more
        // does not. The loop stops at numBins - 3 so that b + 2 stays inside the spectrum.
        if (r[b] > r[b - 1] && (r[b] > r[b + 1] || (r[b] == r[b + 1] && r[b] > r[b + 2])))
        {
            if ((int) ws.peakBins.size() >= WS::maxPeaks)
            {
                lastRegionEnd = valleyEnd;
                break;
            }

            ws.peakStart.push_back (valleyEnd);
            ws.peakBins.push_back (b);
        }
    }

    const int numPeaks = (int) ws.peakBins.size();
    // Each region ends where the next begins, so the regions leave no gaps between them and all
    // three lists have the same length.
    for (int w = 1; w < numPeaks; ++w)
        ws.peakEnd.push_back (ws.peakStart[(size_t) w]);
    if (numPeaks > 0)
        ws.peakEnd.push_back (lastRegionEnd);
}

void mapRegions (WS& ws) noexcept
{
    // Bins outside every region also map to 0, so a 0 here does not prove that the bin lies in
    // region 0.
    std::fill (ws.peakOfBin, ws.peakOfBin + WS::numBins, 0);
    for (int w = 0; w < ws.getNumRegions(); ++w)
    {
        int start, end;
        ws.getRegionBins (w, start, end);
        std::fill (ws.peakOfBin + start, ws.peakOfBin + end, w);
    }
}

// Marks the regions of peaks that are weak enough to be spill from a stronger peak up to two
// places away in the list. The test uses root levels, so it does not depend on the sharpening.
void maskLeakage (WS& ws) noexcept
{
    std::fill (ws.maskedBins, ws.maskedBins + WS::numBins, 0.0f);
    const float* r = ws.rootSpectrum;
    const int numPeaks = ws.getNumRegions();

    for (int i = 0; i < numPeaks; ++i)
    {
        const int peakBin = ws.peakBins[(size_t) i];
        const float level = r[peakBin];

        for (const int j : { i + 1, i - 1, i + 2, i - 2 })
        {
            // Going down, the scan stops at region 1, so the lowest region is never masked.
            const bool tested = j > i ? j < numPeaks : j >= 1;
            if (! tested)
                continue;

            const int neighbourBin = ws.peakBins[(size_t) j];
            const double distance = (double) std::abs (neighbourBin - peakBin);

            // The limit falls with distance: a peak of 1.0 masks a neighbour 8 bins away when that
            // is below 1.0 / 8 * 4 = 0.5. At 4 bins the limit equals the peak's own level. Peak
            // bins are distinct, so distance is never 0.
            if ((double) level / distance * leakageFactor > (double) r[neighbourBin])
            {
                int start, end;
                ws.getRegionBins (j, start, end);
                std::fill (ws.maskedBins + start, ws.maskedBins + end, 1.0f);
            }
        }
    }
}

// In bass mode the exponent grows with the square root of the bin. With exponent 8, bin 12 gets
// floor (0.49 * 8 + 0.5) = 4, bin 0 gets 0 and keeps its root, and bin 50 onwards gets the full 8.
int exponentOfBin (RecognitionMode mode, int exponent, int bin) noexcept
{
    if (mode == RecognitionMode::bass && bin < bassLowExponentBins)
        return (int) std::floor (std::sqrt ((float) bin / (float) bassLowExponentBins) * (float) exponent + 0.5f);
    return exponent;
}

// Divides each region by its largest bin, raises the ratio to the exponent and multiplies by the
// root level. A region's peak thus keeps its root level while its flanks shrink: with a peak of
// 0.8 and exponent 3, a bin of 0.4 becomes 0.4 * 0.5^3 = 0.05. An exponent of 0 or less leaves the
// plain root spectrum.
void whitenAndSharpen (WS& ws, RecognitionMode mode, int exponent) noexcept
{
    float* s = ws.sharpenedSpectrum;
    const float* r = ws.rootSpectrum;
    std::copy (r, r + WS::numBins, s);

    if (exponent <= 0)
        return;

    for (int w = 0; w < ws.getNumRegions(); ++w)
    {
        int start, end;
        ws.getRegionBins (w, start, end);

        float largest = 0.0f;
        for (int b = start; b < end; ++b)
            largest = std::max (largest, s[b]);

        if (largest > 0.0f)
            for (int b = start; b < end; ++b)
                s[b] /= largest;
    }

    // Bins above a cut peak list (a frame of more than 199 peaks, such as a short window's
    // sidelobes on a long transform) belong to no region. Raised to the exponent undivided, they
    // would grow or vanish with the input level to the power of the exponent and swamp the
    // peak energy: they keep their root instead.
    const int regions = ws.getNumRegions();
    const int cutFrom = regions > 0 ? std::clamp ((int) ws.peakEnd[(size_t) regions - 1], 0, WS::numBins) : WS::numBins;

    for (int b = 0; b < WS::numBins; ++b)
    {
        const int n = exponentOfBin (mode, exponent, b);
        s[b] = n <= 0 || b >= cutFrom ? r[b] : (float) ((double) r[b] * integerPower ((double) s[b], n));
    }
}

void computeBandSalience (WS& ws, unsigned int rateHz) noexcept
{
    if (std::labs ((long) rateHz - (long) family48kRateHz) <= familyRateToleranceHz)
    {
        ws.binWidthHz = getHarmonicSumFamily48k().binWidthHz;
        harmonicSumKernel48k (ws, ws.sharpenedSpectrum);
    }
    else
    {
        ws.binWidthHz = getHarmonicSumFamily44k().binWidthHz;
        harmonicSumKernel44k (ws, ws.sharpenedSpectrum);
    }
}

// Fills, per pitch, the bins of its harmonics, their sharpened levels, the levels after limiting,
// and the levels after harmonics in one region are merged. A bin of 0 means that the harmonic has
// no place in the spectrum, and later steps test for it.
void computeHarmonicTables (WS& ws, RecognitionMode mode) noexcept
{
    const float* s = ws.sharpenedSpectrum;

    std::fill (&ws.harmonicBins[0][0], &ws.harmonicBins[0][0] + WS::numPitches * WS::harmonicEntries, 0);
    std::fill (&ws.harmonicLevels[0][0], &ws.harmonicLevels[0][0] + WS::numPitches * WS::harmonicEntries, 0.0f);
    std::fill (&ws.limitedLevels[0][0], &ws.limitedLevels[0][0] + WS::numPitches * WS::harmonicEntries, 0.0f);

    for (int p = WS::lowestPitch; p <= WS::highestPitch; ++p)
    {
        auto* bins = ws.harmonicBins[p];
        auto* levels = ws.harmonicLevels[p];
        auto* limited = ws.limitedLevels[p];
        auto* merged = ws.regionLevels[p];
        const float f0 = ws.bandF0[p];

        std::fill (merged, merged + WS::harmonicEntries, 0.0f);
        for (int k = 1; k <= WS::numHarmonics; ++k)
        {
            // The range check is made in float, before the cast, so a position too large for an
            // integer is never converted.
            const float position = std::floor ((float) k * f0 + 0.5f);
            if (position <= (float) (WS::numBins - 1))
                bins[k] = (int32_t) position;
        }

        // The bins are already stored at this point because computeRawHarmonicSums reads them for
        // every pitch, including those without band salience. The levels of such a pitch stay 0.
        if (! (ws.bandSalience[p] > 0.0f))
            continue;

        for (int k = 1; k <= WS::numHarmonics; ++k)
            if (bins[k] != 0)
                levels[k] = s[bins[k]];

        // Keeps one strong partial from carrying the pitch. Levels of 0.9, 0.3 and 0.5 give min
        // (0.9, 0.5) = 0.5, which caps the harmonics below.
        const float limit =
            std::min (std::max (levels[1], levels[2]), medianOfThree (s[bins[1]], s[bins[2]], s[bins[3]]));

        for (int k = 1; k <= WS::numHarmonics; ++k)
        {
            if (bins[k] == 0)
                continue;
            const bool keepsOwnLevel = mode == RecognitionMode::bass && k <= 2;
            limited[k] = keepsOwnLevel ? levels[k] : std::min (limit, levels[k]);
        }

        // A dominant fundamental gets its full level back, and the second harmonic too if it
        // exceeds the third. In the example above the first returns to 0.9 and the second stays at
        // 0.3. Bass mode has already kept both, so this changes only the other mode.
        if (levels[1] > levels[2] && levels[1] > levels[3])
        {
            limited[1] = levels[1];
            if (levels[2] > levels[3])
                limited[2] = levels[2];
        }

        // Harmonics that share a peak region take the level of the last one in it.
        PitchRegionEntries lastLevels;
        // Ascending k makes the highest harmonic in a region win, because each assignment
        // overwrites the one before.
        for (int k = 1; k <= WS::numHarmonics; ++k)
            if (bins[k] != 0)
                lastLevels[ws.getRegionOfBin (bins[k])] = limited[k];

        for (int k = 1; k <= WS::numHarmonics; ++k)
        {
            if (bins[k] == 0)
                continue;
            float level = lastLevels[ws.getRegionOfBin (bins[k])];
            // The shared level may come from a different bin, so bass mode caps it at what the
            // spectrum holds at this harmonic's own bin.
            if (mode == RecognitionMode::bass)
                level = std::min (level, s[bins[k]]);
            merged[k] = level;
        }
    }
}

void computePitchSalience (WS& ws) noexcept
{
    for (int p = WS::lowestPitch; p <= WS::highestPitch; ++p)
    {
        if (! (ws.bandSalience[p] > 0.0f))
        {
            ws.pitchSalience[p] = 0.0f;
            ws.pitchPeakEnergy[p] = 0.0f;
            continue;
        }

        const auto* bins = ws.harmonicBins[p];

        PitchRegionEntries salience, energy;
        // Bins rise with k, so the first 0 after a valid bin means that the remaining harmonics
        // lie beyond the spectrum too.
        for (int k = 1; k <= WS::numHarmonics && bins[k] != 0; ++k)
        {
            const int region = ws.getRegionOfBin (bins[k]);
            salience[region] += ws.regionLevels[p][k];
            float& largest = energy[region];
            largest = std::max (largest, ws.limitedLevels[p][k]);
        }
        ws.pitchSalience[p] = salience.sumInRegionOrder();
        ws.pitchPeakEnergy[p] = energy.sumInRegionOrder();
    }
}

void sortCandidates (WS& ws) noexcept
{
    constexpr int numSetPitches = WS::highestPitch - WS::lowestPitch + 1;
    SalienceCandidate pairs[numSetPitches];

    // Insertion sort: stable (equal saliences keep ascending pitch order) and safe with any value.
    int count = 0;
    for (int p = WS::lowestPitch; p <= WS::highestPitch; ++p)
    {
        const SalienceCandidate entry { ws.pitchSalience[p], p };
        int i = count++;
        while (i > 0 && candidateSalienceGreater (entry, pairs[i - 1]))
        {
            pairs[i] = pairs[i - 1];
            --i;
        }
        pairs[i] = entry;
    }

    for (const auto& entry : pairs)
    {
        // Zero saliences stay in the list, at its end, so it can hold every pitch; the constructor
        // reserves room for that many.
        if (entry.salience < 0.0f)
            continue;
        ws.sortedCandidates.push_back (entry);
        ws.candidateSalience[entry.pitch] = entry.salience;
    }
}

// Walks the strongest candidates in salience order, so acceptedCandidates comes out sorted as
// well. The candidate test reads the tables built by the earlier steps.
void acceptCandidates (WS& ws, RecognitionMode mode, float threshold) noexcept
{
    const float candidateThreshold = mode == RecognitionMode::bass ? bassCandidateThreshold : guitarCandidateThreshold;
    const int examined = std::min ((int) ws.sortedCandidates.size(), WS::maxCandidatesExamined);

    for (int i = 0; i < examined; ++i)
    {
        const auto entry = ws.sortedCandidates[(size_t) i];
        const int p = entry.pitch;
        const float weight = weightAtPitch40 + weightSlopePerRange * (float) (p - 40) / weightPitchRange;
        const bool reachesThreshold = weight * ws.pitchSalience[p] >= threshold;

        // Until a plausible pitch is found, the top three are tested even when they miss the
        // threshold, since firstPlausiblePitch does not depend on it. If all three fail it stays
        // 0, although later candidates can still be accepted.
        if (i <= 2 && ws.firstPlausiblePitch == 0)
        {
            if (isPitchCandidate (ws, p, candidateThreshold))
            {
                ws.firstPlausiblePitch = p;
                if (reachesThreshold)
                    ws.acceptedCandidates.push_back (entry);
            }
        }
        else if (reachesThreshold && isPitchCandidate (ws, p, candidateThreshold))
        {
            ws.acceptedCandidates.push_back (entry);
        }
    }
}

// Adds up the sharpened spectrum at the harmonics without limiting or merging, so two harmonics on
// the same bin count twice.
void computeRawHarmonicSums (WS& ws) noexcept
{
    for (int p = WS::lowestPitch; p <= WS::highestPitch; ++p)
    {
        float sum = 0.0f;
        for (int k = 1; k <= WS::numHarmonics; ++k)
            if (ws.harmonicBins[p][k] != 0)
                sum += ws.sharpenedSpectrum[ws.harmonicBins[p][k]];
        ws.rawHarmonicSum[p] = sum;
    }
}

void computePeakEnergy (WS& ws) noexcept
{
    // Only the entries cleared here are used: getRegionOfBin never returns a region beyond the
    // last one, and returns 0 when there are none.
    float regionScratch[WS::maxRegions];
    const int regions = activeRegions (ws);
    std::fill (regionScratch, regionScratch + regions, 0.0f);
    for (int b = 0; b < WS::numBins; ++b)
    {
        if (ws.maskedBins[b] != 0.0f)
            continue;
        float& entry = regionScratch[ws.getRegionOfBin (b)];
        // Each region contributes its largest unmasked bin, so a broad peak weighs no more than a
        // narrow one of equal height. A fully masked region adds 0.
        entry = std::max (entry, ws.sharpenedSpectrum[b]);
    }
    ws.peakEnergy = sumOf (regionScratch, regions);
}
} // namespace

//==============================================================================
bool SalienceWorkspace::isAcceptedCandidate (int pitch) const noexcept
{
    for (const auto& entry : acceptedCandidates)
        if (entry.pitch == pitch)
            return true;
    return false;
}

// The clamp keeps the result usable as an index into per-region tables even when there are no
// regions; a bin outside the spectrum yields 0.
int SalienceWorkspace::getRegionOfBin (int bin) const noexcept
{
    if (bin < 0 || bin >= WS::numBins)
        return 0;
    return std::clamp ((int) peakOfBin[bin], 0, std::max (0, getNumRegions() - 1));
}

// Gives a half-open range, start included and end not. An unknown region yields an empty range, so
// callers can loop over it without a check of their own.
void SalienceWorkspace::getRegionBins (int region, int& start, int& end) const noexcept
{
    if (region < 0 || region >= getNumRegions() || region >= (int) peakStart.size() || region >= (int) peakEnd.size())
    {
        start = end = 0;
        return;
    }

    start = std::clamp ((int) peakStart[(size_t) region], 0, WS::numBins);
    end = std::clamp ((int) peakEnd[(size_t) region], start, WS::numBins);
}

// Reserves the lists so that filling them during a frame need not allocate; clear() keeps the
// capacity.
SalienceWorkspace::SalienceWorkspace()
{
    sortedCandidates.reserve ((size_t) (highestPitch - lowestPitch + 1));
    acceptedCandidates.reserve ((size_t) maxCandidatesExamined);
    peakBins.reserve ((size_t) WS::maxRegions);
    peakStart.reserve ((size_t) WS::maxRegions);
    peakEnd.reserve ((size_t) WS::maxRegions);
}

// Resets results and lists but not the spectra, envelope or harmonic tables, which
// computeHarmonicSalience rebuilds before it reads them.
void resetSalienceWorkspace (SalienceWorkspace& ws)
{
    ws.binWidthHz = 0.0f;
    std::fill (ws.candidateSalience, ws.candidateSalience + WS::numPitches, 0.0f);
    std::fill (ws.rawHarmonicSum, ws.rawHarmonicSum + WS::numPitches, 0.0f);
    std::fill (ws.pitchFactor, ws.pitchFactor + WS::numPitches, 0.0f);

    for (auto* list : { &ws.peakBins, &ws.peakStart, &ws.peakEnd })
    {
        list->clear();
        list->reserve ((size_t) WS::maxRegions);
    }

    ws.sortedCandidates.clear();
    ws.acceptedCandidates.clear();
    ws.firstPlausiblePitch = 0;
    ws.peakEnergy = 0.0f;
}

// Runs the whole analysis for one frame. The spectrum must hold at least numBins magnitudes. The
// returned pointer refers to the workspace's own sharpened spectrum, which the next call
// overwrites.
const float* computeHarmonicSalience (SalienceWorkspace& ws, RecognitionMode mode, const float* spectrum,
                                      unsigned int rateHz, int exponent, float threshold)
{
    ws.firstPlausiblePitch = 0;
    // Cached plausibility verdicts hold for one spectrum only, so they have to go before a new one
    // is analysed.
    std::fill (&ws.plausibilityCache[0][0], &ws.plausibilityCache[0][0] + WS::numPlausibilityRows * WS::numPitches, 0);
    ws.peakBins.clear();
    ws.peakStart.clear();
    ws.peakEnd.clear();
    ws.sortedCandidates.clear();
    ws.acceptedCandidates.clear();

    computeRootSpectrum (ws, spectrum);
    computeEnvelope (ws);
    findPeakRegions (ws);
    mapRegions (ws);
    maskLeakage (ws);
    whitenAndSharpen (ws, mode, exponent);
    computeBandSalience (ws, rateHz);
    computeHarmonicTables (ws, mode);
    computePitchSalience (ws);
    sortCandidates (ws);
    acceptCandidates (ws, mode, threshold);
    computeRawHarmonicSums (ws);
    computePeakEnergy (ws);

    return ws.sharpenedSpectrum;
}
