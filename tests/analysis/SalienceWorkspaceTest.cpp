// Behaviour of the salience computation: compression, envelope, peak regions, leakage masking,
// whitening, kernel choice, per-pitch tables, candidate lists, and the frame-to-frame reuse of one
// workspace without allocation.

#include "analysis/SalienceWorkspace.h"
#include "analysis/PitchCandidateTests.h"
#include "analysis/STFT.h"
#include "analysis/WindowFunctions.h"
#include "support/AllocationGuard.h"
#include "support/SyntheticSpectra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using fixtures::Spectrum;

namespace
{
// The modes part ways in two tests below: bass mode lowers the sharpening exponent over the first
// 50 bins and leaves harmonics 1 and 2 unlimited, while guitar mode does neither.
constexpr auto bassMode = RecognitionMode::bass;
constexpr auto guitarMode = RecognitionMode::guitar;

// Settings of one computation, filled by position as in { bassMode, rate, 10, 0.0f }, so the
// member order is part of how the tests are written. Members left out keep the defaults.
struct Run
{
    RecognitionMode mode = guitarMode;
    unsigned int rateHz = 44100;
    int exponent = 8;
    float threshold = 1.0f;
};

// Runs reset and computation on a fresh workspace and hands it to the caller, so no state carries
// over from one call to the next. Tests about reuse or allocation call the two functions
// themselves.
std::unique_ptr<SalienceWorkspace> compute (const Spectrum& spectrum, Run run = {})
{
    auto ws = std::make_unique<SalienceWorkspace>();
    resetSalienceWorkspace (*ws);
    computeHarmonicSalience (*ws, run.mode, spectrum.data(), run.rateHz, run.exponent, run.threshold);
    return ws;
}

/** A spectrum whose root is 1 + b / 1024: rising to the last bin, so it has no peak. */
Spectrum risingSpectrum()
{
    // The computation takes the square root of its input, so the wanted root is squared here: bin
    // 512 has root 1.5 and is stored as 2.25.
    Spectrum spectrum {};
    for (int b = 0; b < 1024; ++b)
        spectrum[(size_t) b] = std::pow (1.0f + (float) b / 1024.0f, 2.0f);
    return spectrum;
}

/** A spectrum whose root is the given values at the given bins and 0.01 elsewhere. */
Spectrum rootsAt (std::initializer_list<std::pair<int, float>> roots)
{
    // Not initialised here because fill() writes all the bins on the next line; the floor of
    // 0.0001 is the square of the 0.01 root. If a bin is listed twice, the later root wins.
    Spectrum spectrum;
    spectrum.fill (0.01f * 0.01f);
    for (const auto& [bin, root] : roots)
        spectrum[(size_t) bin] = root * root;
    return spectrum;
}

// False on a NaN as well as on either infinity; an empty range counts as finite.
bool allFinite (const float* values, int count)
{
    return std::all_of (values, values + count, [] (float v) { return std::isfinite (v); });
}

// The two-dimensional tables are read as one run of n * h floats from their first element.
// pitchSalience, regionLevels and pitchPeakEnergy are checked from pitch 28 on, for the 64 pitches
// 28 to 91 that the candidate list covers; their lower entries are not looked at.
bool workspaceIsFinite (const SalienceWorkspace& ws)
{
    constexpr int n = SalienceWorkspace::numPitches;
    constexpr int h = SalienceWorkspace::harmonicEntries;
    return allFinite (ws.sharpenedSpectrum, 1024) && allFinite (ws.rootSpectrum, 1024) && allFinite (ws.envelope, 1024)
           && allFinite (ws.bandSalience, n) && allFinite (ws.pitchSalience + 28, 64)
           && allFinite (ws.rawHarmonicSum, n) && allFinite (&ws.harmonicLevels[0][0], n * h)
           && allFinite (&ws.limitedLevels[0][0], n * h) && allFinite (&ws.regionLevels[28][0], 64 * h)
           && allFinite (ws.pitchPeakEnergy + 28, 64) && std::isfinite (ws.peakEnergy)
           && std::all_of (ws.sortedCandidates.begin(), ws.sortedCandidates.end(),
                           [] (auto c) { return std::isfinite (c.salience); });
}
} // namespace

//==============================================================================
TEST (SalienceWorkspace, ConstructionReservesEveryList)
{
    // The capacities match the largest sizes the other tests see: at most 199 peaks, 64 sorted
    // candidates, and accepted entries drawn from the first eleven. Less room here would force an
    // allocation in the middle of a frame.
    SalienceWorkspace ws;
    EXPECT_GE (ws.peakBins.capacity(), 200u);
    EXPECT_GE (ws.peakStart.capacity(), 200u);
    EXPECT_GE (ws.peakEnd.capacity(), 200u);
    EXPECT_GE (ws.sortedCandidates.capacity(), 64u);
    EXPECT_GE (ws.acceptedCandidates.capacity(), 11u);
}

TEST (SalienceWorkspace, ResetPreparesAWorkspaceForTheNextFrame)
{
    // The workspace has to be dirty before the reset, or the zeros below would prove nothing.
    // pitchFactor is set by hand for the same reason, and the two assertions confirm that the
    // computation left something to clear.
    auto ws = compute (fixtures::toneSpectrum ({ 57.0 }, 44100.0));
    ws->pitchFactor[57] = 1.0f;
    ASSERT_FALSE (ws->sortedCandidates.empty());
    ASSERT_NE (ws->firstPlausiblePitch, 0);

    // The guard covers the reset alone, since compute() itself allocates the workspace.
    EXPECT_NO_HEAP_TRAFFIC (resetSalienceWorkspace (*ws));

    EXPECT_EQ (ws->binWidthHz, 0.0f);
    EXPECT_EQ (ws->firstPlausiblePitch, 0);
    EXPECT_EQ (ws->peakEnergy, 0.0f);
    EXPECT_TRUE (ws->sortedCandidates.empty() && ws->acceptedCandidates.empty());
    EXPECT_TRUE (ws->peakBins.empty() && ws->peakStart.empty() && ws->peakEnd.empty());
    // The lists are emptied but must keep their storage: the next frame fills them again and may
    // not allocate.
    EXPECT_GE (ws->peakBins.capacity(), 200u);
    for (int p = 0; p < SalienceWorkspace::numPitches; ++p)
    {
        EXPECT_EQ (ws->candidateSalience[p], 0.0f);
        EXPECT_EQ (ws->rawHarmonicSum[p], 0.0f);
        EXPECT_EQ (ws->pitchFactor[p], 0.0f);
    }
}

TEST (SalienceWorkspace, ZeroSpectrumHasNoPeaksNoCandidateAndNoNaN)
{
    // Both rates are run because each selects its own kernel family.
    for (const auto rate : { 44100u, 48000u })
    {
        // A threshold of 0 is the hardest setting for silence: a salience of 0 would reach it, yet
        // the accepted list must stay empty and no plausible pitch may be named.
        const auto ws = compute ({}, { bassMode, rate, 10, 0.0f });

        EXPECT_EQ (ws->getNumRegions(), 0);
        EXPECT_TRUE (ws->peakStart.empty() && ws->peakEnd.empty());
        for (int b = 0; b < 1024; ++b)
        {
            EXPECT_EQ (ws->peakOfBin[b], 0);
            EXPECT_EQ (ws->maskedBins[b], 0.0f);
            EXPECT_EQ (ws->sharpenedSpectrum[b], 0.0f);
        }
        // Pitches 36 to 87 have a band of their own, while pitchSalience is checked over the wider
        // candidate range 28 to 91.
        for (int p = 36; p <= 87; ++p)
            EXPECT_EQ (ws->bandSalience[p], 0.0f) << p;
        for (int p = 28; p <= 91; ++p)
            EXPECT_EQ (ws->pitchSalience[p], 0.0f) << p;

        // Silence still yields one sorted entry for each of the 64 pitches, so front() is valid
        // after a computation even when there is nothing to find.
        ASSERT_EQ (ws->sortedCandidates.size(), 64u);
        for (const auto& c : ws->sortedCandidates)
            EXPECT_EQ (c.salience, 0.0f);
        EXPECT_TRUE (ws->acceptedCandidates.empty());
        EXPECT_EQ (ws->firstPlausiblePitch, 0);
        EXPECT_EQ (ws->peakEnergy, 0.0f);
        EXPECT_TRUE (workspaceIsFinite (*ws));
    }
}

TEST (SalienceWorkspace, BadInputBinsCountAsSilence)
{
    // Two copies of one tone that differ in five bins: one copy gets the bad value, the other a
    // zero. Equal results then mean that a bad bin acts exactly like a silent one.
    auto spectrum = fixtures::toneSpectrum ({ 52.0 }, 44100.0);
    auto cleaned = spectrum;
    // Spread from the low end to the very last bin, 1023, so that a bad value also meets the edge
    // of the spectrum.
    const int badBins[] = { 3, 80, 300, 640, 1023 };
    const float badValues[] = { -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (int i = 0; i < 5; ++i)
    {
        spectrum[(size_t) badBins[i]] = badValues[i];
        cleaned[(size_t) badBins[i]] = 0.0f;
    }

    const auto ws = compute (spectrum);
    const auto reference = compute (cleaned);

    EXPECT_TRUE (workspaceIsFinite (*ws));
    // Exact comparison is intended: after the replacement both runs work on the same numbers. A
    // surviving NaN would also break the ordering of the candidates, as it compares false with
    // everything.
    EXPECT_EQ (ws->sortedCandidates, reference->sortedCandidates);
    EXPECT_EQ (ws->acceptedCandidates, reference->acceptedCandidates);
    EXPECT_EQ (ws->peakBins, reference->peakBins);
    EXPECT_EQ (ws->firstPlausiblePitch, 52);
}

TEST (SalienceWorkspace, RootSpectrumAndEnvelopeWindows)
{
    // A scrambled pattern of whole-number roots: bins 0 to 3 have 0, 37, 74 and 10. The squares
    // stay at or below 10000, which a float holds exactly, so the roots can be compared without a
    // tolerance.
    Spectrum spectrum {};
    for (int b = 0; b < 1024; ++b)
        spectrum[(size_t) b] = (float) ((b * 37) % 101) * (float) ((b * 37) % 101);
    const auto ws = compute (spectrum);

    // Plain mean over first to last, both included, summed anew in double for each window so that
    // it shares no running sum with the code under test.
    const auto mean = [&] (int first, int last) {
        double sum = 0.0;
        for (int b = first; b <= last; ++b)
            sum += ws->rootSpectrum[b];
        return sum / (last - first + 1);
    };
    // The three means as tabled: they grow from bin 0, slide, and keep the last full window on top.
    struct Window
    {
        // Bins below and above the centre, and the first bin of the last full window. The short
        // window has 9 + 1 + 9 = 19 bins, so its top position is 1005 to 1023; the medium has 70
        // bins and the long one 150.
        int below, above, topFirst;
    };
    const Window shortWindow { 9, 9, 1005 }, mediumWindow { 34, 35, 954 }, longWindow { 74, 75, 874 };
    // Near bin 0 the window is cut off and the mean is taken over fewer bins: the short one at bin
    // 5 covers 0 to 14, which is 15 bins. At the top it stops moving instead: bins 1014 and 1015
    // both use 1005 to 1023.
    const auto windowMean = [&] (int l, Window w) {
        const int last = std::min (1023, l + w.above);
        const int first = last == 1023 ? w.topFirst : std::max (0, l - w.below);
        return mean (first, last);
    };

    for (int b = 0; b < 1024; ++b)
        EXPECT_EQ (ws->rootSpectrum[b], (float) ((b * 37) % 101)) << b;

    // The bins sit where a window changes behaviour: 9, 34 and 74 are the first with a full lower
    // half, and 948, 988 and 1014 are where the long, medium and short windows reach bin 1023.
    for (const int l : { 0, 5, 9, 10, 34, 35, 74, 75, 500, 948, 988, 1013, 1014, 1015, 1023 })
    {
        // The weights add up to 1, so a flat spectrum would have its own root as envelope.
        const double expected =
            0.5 * windowMean (l, shortWindow) + 0.25 * windowMean (l, mediumWindow) + 0.25 * windowMean (l, longWindow);
        EXPECT_NEAR (ws->envelope[l], expected, 1.0e-4 * expected) << "bin " << l;
    }
}

TEST (SalienceWorkspace, PeaksValleysAndRegions)
{
    // Starts are inclusive and ends exclusive, so 1024 means that a region includes the last bin.
    struct Case
    {
        const char* what;
        Spectrum spectrum;
        std::vector<int> peaks, starts, ends;
    };

    // On a flat floor the bin before each peak ends a flat bottom, so regions start at their peak.
    Spectrum slope = rootsAt ({});
    // The root climbs from 0.01 at bin 0 to 0.11 at bin 100 and drops back to the floor at bin
    // 101. With no flat bottom before the peak, the region reaches down to bin 0.
    for (int b = 0; b <= 100; ++b)
        slope[(size_t) b] = std::pow (0.01f + 0.001f * (float) b, 2.0f);

    const Case cases[] = {
        { "a peak on a slope from bin 0 spans the spectrum", slope, { 100 }, { 0 }, { 1024 } },
        { "a single peak runs to the top", rootsAt ({ { 100, 1.0f } }), { 100 }, { 100 }, { 1024 } },
        { "a two-bin flat top is a peak at its first bin",
          rootsAt ({ { 200, 1.0f }, { 201, 1.0f } }),
          { 200 },
          { 200 },
          { 1024 } },
        { "a wider flat top is no peak", rootsAt ({ { 200, 1.0f }, { 201, 1.0f }, { 202, 1.0f } }), {}, {}, {} },
        { "a region ends with the valley after its peak",
          rootsAt ({ { 100, 1.0f }, { 300, 2.0f }, { 700, 1.5f } }),
          { 100, 300, 700 },
          { 100, 300, 700 },
          { 300, 700, 1024 } },
        { "a rising spectrum has no peak", risingSpectrum(), {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        const auto ws = compute (c.spectrum);
        EXPECT_EQ (ws->peakBins, c.peaks) << c.what;
        EXPECT_EQ (ws->peakStart, c.starts) << c.what;
        EXPECT_EQ (ws->peakEnd, c.ends) << c.what;

        for (int b = 0; b < 1024; ++b)
        {
            // Bins outside the regions map to 0, the same number as bins of region 0, so the map
            // alone cannot tell them apart; peakStart and peakEnd are needed for that. With peaks
            // at 100, 300 and 700, bin 50 gives 0, bin 350 gives 1 and bin 900 gives 2.
            int expected = 0;
            for (size_t w = 0; w < c.peaks.size(); ++w)
                if (b >= c.starts[w] && b < c.ends[w])
                    expected = (int) w;
            ASSERT_EQ (ws->peakOfBin[b], expected) << c.what << " bin " << b;
        }
    }
}

TEST (SalienceWorkspace, LeakageMasking)
{
    // The listed roots are isolated spikes, so they become the peaks in the same order and masked
    // can be indexed by peak. Several cases start with a weak spike at bin 20: it takes the first
    // place in the list, which is exempt from masking, so that the pair under test is not.
    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<int, float>> roots;
        std::vector<bool> masked; // per peak, in list order
    };
    const Case cases[] = {
        { "equal peaks two bins apart mask each other",
          { { 20, 0.05f }, { 100, 1.0f }, { 102, 1.0f } },
          { false, true, true } },
        { "the first peak of the list is never masked", { { 100, 0.1f }, { 103, 1.0f } }, { false, false } },
        { "four bins apart an equal neighbour does not mask",
          { { 20, 0.05f }, { 100, 1.0f }, { 104, 1.0f } },
          { false, false, false } },
        { "four bins apart a stronger neighbour masks",
          { { 20, 0.05f }, { 100, 1.0f }, { 104, 1.2f } },
          { false, true, false } },
        { "a peak two list places away masks", { { 100, 1.0f }, { 103, 0.2f }, { 106, 0.3f } }, { false, true, true } },
        { "three list places away is too far",
          { { 100, 10.0f }, { 102, 0.02f }, { 104, 0.02f }, { 106, 2.0f } },
          { false, true, true, false } },
    };

    for (const auto& c : cases)
    {
        const auto ws = compute (rootsAt (c.roots));
        // Has to stop the test on a mismatch, because the loops below index masked and the region
        // lists by the same number.
        ASSERT_EQ (ws->peakBins.size(), c.masked.size()) << c.what;
        // Masking is decided per peak but stored per bin, so the flag has to hold over the whole
        // region, up to but not including peakEnd.
        for (size_t w = 0; w < c.masked.size(); ++w)
            for (int b = ws->peakStart[w]; b < ws->peakEnd[w]; ++b)
                ASSERT_EQ (ws->maskedBins[b], c.masked[w] ? 1.0f : 0.0f) << c.what << ", peak " << w << " bin " << b;
    }
}

TEST (SalienceWorkspace, SharpeningExponentPerBin)
{
    // Without peaks nothing is whitened: s = r raised to the bin's exponent + 1.
    struct Case
    {
        const char* what;
        RecognitionMode mode;
        int exponent;
        // Pairs of a bin and the full power expected on its root, which is one more than the
        // exponent at work. With exponent 10 in bass mode, bin 0 has power 1 (exponent 0), bin 13
        // has power 6 (exponent 5), and from bin 49 on it is 11.
        std::vector<std::pair<int, int>> powerOfBin;
    };
    const Case cases[] = {
        { "bass mode ramps the exponent up over bins 0 to 49",
          bassMode,
          10,
          { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 13, 6 }, { 49, 11 }, { 50, 11 }, { 1023, 11 } } },
        { "guitar mode sharpens every bin alike", guitarMode, 8, { { 0, 9 }, { 1, 9 }, { 49, 9 }, { 1023, 9 } } },
        { "an exponent of 0 leaves the root spectrum", guitarMode, 0, { { 0, 1 }, { 500, 1 } } },
        { "a negative exponent too", bassMode, -3, { { 0, 1 }, { 500, 1 } } },
    };

    for (const auto& c : cases)
    {
        const auto ws = compute (risingSpectrum(), { c.mode, 44100, c.exponent, 1.0f });
        // A region would bring in a division by its peak, and the plain power below would no
        // longer be the expected value.
        ASSERT_EQ (ws->getNumRegions(), 0) << c.what;
        for (const auto& [bin, power] : c.powerOfBin)
        {
            // The tolerance is relative because the results span a wide range: with power 11 they
            // go from 1 at bin 0 to about 2037 at bin 1023.
            const double r = 1.0 + bin / 1024.0;
            EXPECT_NEAR (ws->sharpenedSpectrum[bin], std::pow (r, power), 1.0e-5 * std::pow (r, power))
                << c.what << ", bin " << bin;
        }
    }
}

TEST (SalienceWorkspace, WhiteningScalesEachRegionByItsPeak)
{
    // Two regions of very different level, 4 and 0.5, each with a second bin at half its peak. The
    // same ratio must come out of both, an eighth of the peak: 2 * (2/4)^2 = 0.5 and 0.25 *
    // (0.25/0.5)^2 = 0.0625.
    const auto spectrum = rootsAt ({ { 100, 4.0f }, { 101, 2.0f }, { 300, 0.5f }, { 301, 0.25f } });
    const auto ws = compute (spectrum, { guitarMode, 44100, 2, 1.0f });
    ASSERT_EQ (ws->peakBins, (std::vector<int> { 100, 300 }));

    // s = r (r / peak)^2: the peak keeps its root, a bin at half the peak gets an eighth of it.
    EXPECT_FLOAT_EQ (ws->sharpenedSpectrum[100], 4.0f);
    EXPECT_FLOAT_EQ (ws->sharpenedSpectrum[101], 0.5f);
    EXPECT_FLOAT_EQ (ws->sharpenedSpectrum[300], 0.5f);
    EXPECT_FLOAT_EQ (ws->sharpenedSpectrum[301], 0.0625f);
    // Bin 50 lies before the first region, so there is no peak to divide by, but the exponent
    // still applies: 0.01 cubed is 0.000001.
    EXPECT_FLOAT_EQ (ws->sharpenedSpectrum[50], 1.0e-6f) << "below the first region: r^3";
}

TEST (SalienceWorkspace, PeakListsStopAt199WithoutGrowing)
{
    // A peak every four bins: 255 of them.
    Spectrum spectrum;
    // The floor has root 1 and the peaks root 2, at bins 2, 6, 10 and so on up to 1018.
    spectrum.fill (1.0f);
    for (int b = 2; b < 1022; b += 4)
        spectrum[(size_t) b] = 4.0f;

    // compute() is not used here because creating the workspace would count as heap traffic. The
    // address of the peak storage is noted first, so that an unchanged address afterwards shows
    // that the list did not move.
    auto ws = std::make_unique<SalienceWorkspace>();
    resetSalienceWorkspace (*ws);
    const auto* peakStorage = ws->peakBins.data();
    EXPECT_NO_HEAP_TRAFFIC (computeHarmonicSalience (*ws, guitarMode, spectrum.data(), 44100, 8, 1.0f));
    EXPECT_EQ (ws->peakBins.data(), peakStorage);

    ASSERT_EQ (ws->peakBins.size(), 199u);
    ASSERT_EQ (ws->peakStart.size(), 199u);
    ASSERT_EQ (ws->peakEnd.size(), 199u);
    // The last peak kept has index 198 and sits at bin 794; the first one dropped is at bin 798,
    // which becomes the exclusive end of the last region.
    EXPECT_EQ (ws->peakBins.back(), 2 + 4 * 198);
    EXPECT_EQ (ws->peakEnd.back(), 2 + 4 * 199) << "the last region ends where the first dropped one starts";

    // Above the cut: region 0 in the map, not masked, and neither whitened nor sharpened: the
    // bins keep their root, whatever the input level (raised undivided to the exponent + 1 they
    // would swamp or vanish).
    for (int b = ws->peakEnd.back(); b < 1024; ++b)
    {
        ASSERT_EQ (ws->peakOfBin[b], 0) << b;
        ASSERT_EQ (ws->maskedBins[b], 0.0f) << b;
        // Expected values are 1 on the floor and 2 on the dropped peaks. Raised undivided to the
        // ninth power, those peaks would come out as 512.
        ASSERT_FLOAT_EQ (ws->sharpenedSpectrum[b], std::sqrt (spectrum[(size_t) b])) << b;
    }
}

TEST (SalienceWorkspace, RateChoosesTheKernelFamily)
{
    struct Case
    {
        unsigned int rateHz;
        float binWidthHz;
    };
    // The 48 kHz family takes rates less than 200 Hz away from 48000: 47801 and 48199 belong to
    // it, 47800 and 48200 do not. Other rates, even 0 and 96000, fall back to the 44.1 kHz family.
    // Both widths are the family's rate divided by 8192 and are exact in float, so they are
    // compared without a tolerance.
    const Case cases[] = {
        { 48000, 5.859375f },          { 48199, 5.859375f },          { 47801, 5.859375f },
        { 48200, 44100.0f / 8192.0f }, { 47800, 44100.0f / 8192.0f }, { 44100, 44100.0f / 8192.0f },
        { 96000, 44100.0f / 8192.0f }, { 0, 44100.0f / 8192.0f },
    };

    // One spectrum serves all the rates, since the checks concern the chosen tables and not the
    // detected pitch.
    const auto spectrum = fixtures::toneSpectrum ({ 57.0 }, 44100.0);
    for (const auto& c : cases)
    {
        const auto ws = compute (spectrum, { guitarMode, c.rateHz, 8, 1.0f });
        EXPECT_EQ (ws->binWidthHz, c.binWidthHz) << c.rateHz;
        // Band 36 starts at 11 bins in the 48 kHz family and at 12 in the 44.1 kHz family.
        EXPECT_EQ (ws->bandF0[36] < 12.0f, c.binWidthHz == 5.859375f) << c.rateHz;
    }
}

TEST (SalienceWorkspace, HarmonicTablesOfEveryPitch)
{
    const auto ws = compute (fixtures::toneSpectrum ({ 45.0, 64.0 }, 48000.0), { guitarMode, 48000, 8, 1.0f });

    for (int p = 0; p < SalienceWorkspace::numPitches; ++p)
    {
        // Bin 0 doubles as the mark for "no bin", so entry 0 and harmonics beyond the spectrum
        // share the value 0. Code that walks the table has to test for it before reading a level.
        EXPECT_EQ (ws->harmonicBins[p][0], 0) << p;
        const bool hasBand = p >= 36 && p <= 87;
        for (int k = 1; k <= 11; ++k)
        {
            // Rounds k times the band's fundamental to the nearest bin, halves upwards. A result
            // above 1023 is stored as 0, not clamped to the last bin.
            const int expected = (int) std::floor ((float) k * ws->bandF0[p] + 0.5f);
            EXPECT_EQ (ws->harmonicBins[p][k], hasBand && expected <= 1023 ? expected : 0) << p << "/" << k;
        }
        if (p >= 28 && ! hasBand)
        {
            EXPECT_EQ (ws->pitchSalience[p], 0.0f) << p;
            EXPECT_EQ (ws->rawHarmonicSum[p], 0.0f) << p;
        }
    }

    // Harmonics above bin 1023 have no bin: pitch 87 (about 218 bins) has four.
    EXPECT_NE (ws->harmonicBins[87][4], 0);
    EXPECT_EQ (ws->harmonicBins[87][5], 0);

    for (const int p : { 45, 64 })
    {
        float sum = 0.0f;
        for (int k = 1; k <= 11; ++k)
            if (ws->harmonicBins[p][k] != 0)
                sum += ws->sharpenedSpectrum[ws->harmonicBins[p][k]];
        EXPECT_FLOAT_EQ (ws->rawHarmonicSum[p], sum) << p;
    }
}

TEST (SalienceWorkspace, LowHarmonicsLimitTheOthersAndTheBassKeepsItsFirstTwo)
{
    // A weak fundamental under a strong second harmonic.
    fixtures::ToneShape shape;
    // No inharmonicity, so that the partials stay at whole multiples of the fundamental. The
    // second tone has a single partial and a negative level, which takes most of the fundamental
    // away again and leaves harmonic 2 on top.
    shape.inharmonicity = 0.0f;
    auto spectrum = fixtures::toneSpectrum ({ 52.0 }, 44100.0, shape);
    fixtures::ToneShape weakFundamental = shape;
    weakFundamental.numPartials = 1;
    weakFundamental.level = -0.8f * shape.level;
    fixtures::addTone (spectrum, 52.0, 44100.0, weakFundamental);

    for (const auto mode : { guitarMode, bassMode })
    {
        const auto ws = compute (spectrum, { mode, 44100, 8, 1.0f });
        const int p = 52;
        const auto& L = ws->harmonicLevels[p];
        const auto& limited = ws->limitedLevels[p];
        // Both conditions are needed for the checks to mean something: a silent band would pass
        // with zeros throughout, and harmonic 2 has to stand above harmonic 1.
        ASSERT_GT (ws->bandSalience[p], 0.0f);
        ASSERT_GT (L[2], L[1]);

        // The median of the first three levels, written with min and max. For levels 1, 5 and 3 it
        // is max (1, min (5, 3)) = 3, and so is the limit: harmonics from 3 on are cut to at most
        // 3, and guitar mode also lowers harmonic 2 from 5 to 3, while bass mode keeps the 5.
        const float middle = std::max (std::min (L[1], L[2]), std::min (std::max (L[1], L[2]), L[3]));
        const float limit = std::min (std::max (L[1], L[2]), middle);
        for (int k = 3; k <= 11; ++k)
            EXPECT_EQ (limited[k], std::min (limit, L[k])) << "mode " << (int) mode << " harmonic " << k;

        EXPECT_EQ (limited[1], mode == bassMode ? L[1] : std::min (limit, L[1])) << "mode " << (int) mode;
        EXPECT_EQ (limited[2], mode == bassMode ? L[2] : std::min (limit, L[2])) << "mode " << (int) mode;
    }
}

TEST (SalienceWorkspace, HarmonicsSharingARegionTakeTheLastOnesLevel)
{
    // One broad peak: a single region holds the whole spectrum.
    Spectrum spectrum {};
    // A bell centred on bin 300 that rises from bin 0 and falls to the top without a second
    // maximum. The assertion below confirms the single region that the rest relies on.
    for (int b = 0; b < 1024; ++b)
        spectrum[(size_t) b] = (float) std::exp (-std::pow ((b - 300) / 200.0, 2.0)) + 0.01f;

    const auto ws = compute (spectrum, { guitarMode, 44100, 8, 1.0f });
    ASSERT_EQ (ws->getNumRegions(), 1);

    for (int p = 36; p <= 87; ++p)
    {
        // Harmonic bins grow with k, so the first 0 marks the end of the usable harmonics. Pitch
        // 87 stops at 4.
        int last = 0;
        for (int k = 1; k <= 11 && ws->harmonicBins[p][k] != 0; ++k)
            last = k;
        float sum = 0.0f;
        for (int k = 1; k <= last; ++k)
        {
            // All the harmonics lie in one region, so they all get the limited level of the
            // highest usable one. For pitch 87 the salience is therefore four times the level of
            // harmonic 4.
            EXPECT_EQ (ws->regionLevels[p][k], ws->limitedLevels[p][last]) << p << "/" << k;
            sum += ws->regionLevels[p][k];
        }
        EXPECT_FLOAT_EQ (ws->pitchSalience[p], sum) << p;
    }
}

TEST (SalienceWorkspace, CandidatesAreSortedByPitchSalience)
{
    const auto ws = compute (fixtures::toneSpectrum ({ 45.0, 64.0 }, 44100.0));
    ASSERT_EQ (ws->sortedCandidates.size(), 64u);
    EXPECT_TRUE (std::is_sorted (ws->sortedCandidates.begin(), ws->sortedCandidates.end(), candidateSalienceGreater));

    // Indexed directly by pitch, hence 92 entries for pitches up to 91. With 64 list entries, all
    // within 28 to 91 and none repeated, each pitch must occur exactly once.
    std::vector<bool> seen (92, false);
    for (const auto& c : ws->sortedCandidates)
    {
        ASSERT_GE (c.pitch, 28);
        ASSERT_LE (c.pitch, 91);
        EXPECT_FALSE (seen[(size_t) c.pitch]);
        seen[(size_t) c.pitch] = true;
        // The same number is kept in three places, the list entry, pitchSalience and
        // candidateSalience, and they must agree exactly.
        EXPECT_EQ (c.salience, ws->pitchSalience[c.pitch]);
        EXPECT_EQ (ws->candidateSalience[c.pitch], c.salience);
    }

    // Accepted entries keep the sorted order and come from its first eleven.
    size_t position = 0;
    for (const auto& accepted : ws->acceptedCandidates)
    {
        while (position < 11 && ! (ws->sortedCandidates[position] == accepted))
            ++position;
        EXPECT_LT (position, 11u) << accepted.pitch;
    }
}

TEST (SalienceWorkspace, SyntheticToneWinsTheSalienceAndItsOctavesAreNoCandidates)
{
    struct Case
    {
        RecognitionMode mode;
        int exponent;
        std::vector<int> pitches;
    };
    const Case cases[] = {
        { bassMode, 10, { 40, 45, 52, 57, 64, 69 } },
        { guitarMode, 8, { 40, 45, 52, 57, 64, 69, 76 } },
        { guitarMode, 18, { 45, 64 } },
    };
    // Used for both modes here; the lower octave is also tested at 1.0, where it must be refused
    // as well.
    constexpr float bassCandidateThreshold = 1.1f;

    for (const auto rate : { 44100u, 48000u })
    {
        for (const auto& c : cases)
        {
            for (const int p : c.pitches)
            {
                const auto ws =
                    compute (fixtures::toneSpectrum ({ (double) p }, rate), { c.mode, rate, c.exponent, 1.0f });
                const auto where = ::testing::Message()
                                   << "rate " << rate << " mode " << (int) c.mode << " pitch " << p;

                EXPECT_EQ (ws->sortedCandidates.front().pitch, p) << where;
                EXPECT_EQ (ws->firstPlausiblePitch, p) << where;
                // Guards the front() call on the next line, which would be undefined on an empty
                // list.
                ASSERT_FALSE (ws->acceptedCandidates.empty()) << where;
                EXPECT_EQ (ws->acceptedCandidates.front().pitch, p) << where;
                EXPECT_TRUE (isPitchCandidate (*ws, p, bassCandidateThreshold)) << where;
                // Octaves are the hardest wrong answers: every second harmonic of the pitch below
                // falls on a partial of the tone, and the harmonics of the pitch above fall on its
                // even partials. Pitch 40 puts the lower octave at 28, the lowest candidate.
                EXPECT_FALSE (isPitchCandidate (*ws, p - 12, bassCandidateThreshold)) << where;
                EXPECT_FALSE (isPitchCandidate (*ws, p + 12, bassCandidateThreshold)) << where;
                EXPECT_FALSE (isPitchCandidate (*ws, p - 12, 1.0f)) << where;
                EXPECT_TRUE (workspaceIsFinite (*ws)) << where;
            }
        }
    }
}

TEST (SalienceWorkspace, ToneThroughTheAnalyserWinsTheSalience)
{
    // The recognition's analyser: a Welch window of 1152 samples (scaled for the 48 kHz family)
    // zero-padded to 8192 points.
    struct Case
    {
        RecognitionMode mode;
        int exponent, pitch;
    };
    const Case cases[] = {
        { bassMode, 10, 40 },  { bassMode, 10, 45 },  { bassMode, 10, 52 },  { guitarMode, 8, 52 },
        { guitarMode, 8, 57 }, { guitarMode, 8, 64 }, { guitarMode, 8, 69 }, { guitarMode, 18, 59 }
    };

    for (const auto rate : { 44100u, 48000u })
    {
        // The factor is 48000 / 44100, so the window spans the same time at both rates, about 26
        // ms. The product of about 1253.9 is cut to 1253 samples.
        const auto windowLength = rate == 44100u ? 1152u : (uint32_t) (1.08843537414966 * 1152.0);
        for (const auto& c : cases)
        {
            STFT analyser (windowLength, 8192, (int32_t) WindowKind::welch, false);
            // More than three window lengths at either rate, so the spectrum read at the end comes
            // from a window filled with signal.
            std::vector<float> samples (4096);
            const double f0 = TrackedNote::pitchToFrequency (c.pitch);
            unsigned int noise = 1u;
            for (size_t i = 0; i < samples.size(); ++i)
            {
                double value = 0.0;
                // Partial k has amplitude 0.05 / k and is slightly sharp, as on a stiff string: at
                // k = 10 the factor is sqrt (1.01), about half a percent. The pitch has to win
                // although its partials are not exact multiples.
                for (int k = 1; k <= 24; ++k)
                    value += 0.05 / k
                             * std::sin (2.0 * M_PI * k * f0 * std::sqrt (1.0 + 1.0e-4 * k * k) * (double) i / rate);
                // A generator with a fixed seed and unsigned wrap-around, so each run gets the
                // same noise. The upper 24 bits are scaled to -0.5 to 0.5 and then by 0.0001,
                // about a thousandth of the fundamental's amplitude.
                noise = noise * 1664525u + 1013904223u;
                samples[i] = (float) value + 1.0e-4f * ((float) (noise >> 8) / (float) (1u << 24) - 0.5f);
            }
            // 4096 is 16 blocks of 256, so no block reads past the end of the samples.
            for (size_t i = 0; i < samples.size(); i += 256)
                analyser.pushSamples (samples.data() + i, 256, 1.0f);

            Spectrum spectrum {};
            analyser.getMagnitudeSpectrum (spectrum.data(), 1024);
            const auto ws = compute (spectrum, { c.mode, rate, c.exponent, 1.0f });
            const auto where = ::testing::Message() << "rate " << rate << " pitch " << c.pitch;

            EXPECT_EQ (ws->sortedCandidates.front().pitch, c.pitch) << where;
            EXPECT_EQ (ws->firstPlausiblePitch, c.pitch) << where;
            EXPECT_FALSE (isPitchCandidate (*ws, c.pitch - 12, 1.1f)) << where;
            EXPECT_FALSE (isPitchCandidate (*ws, c.pitch + 12, 1.1f)) << where;
        }
    }
}

TEST (SalienceWorkspace, ThresholdWeighsSalienceByPitch)
{
    for (const int p : { 45, 76 })
    {
        const auto spectrum = fixtures::toneSpectrum ({ (double) p }, 44100.0);
        // A run with threshold 0 serves to read the tone's salience, from which the exact
        // threshold is built for the two runs below.
        const auto probe = compute (spectrum, { guitarMode, 44100, 8, 0.0f });
        // The weight grows from 0.7 at pitch 40 to 1.0 at pitch 87: about 0.732 for pitch 45 and
        // 0.930 for pitch 76. A low pitch thus needs more salience to reach the same threshold.
        // The next two runs differ by a single float step, so changing the order of this
        // arithmetic can tip the result.
        const float weighted = (0.7f + 0.3f * (float) (p - 40) / 47.0f) * probe->pitchSalience[p];

        // A weighted salience equal to the threshold is accepted; the comparison includes
        // equality.
        const auto reached = compute (spectrum, { guitarMode, 44100, 8, weighted });
        ASSERT_FALSE (reached->acceptedCandidates.empty()) << p;
        EXPECT_EQ (reached->acceptedCandidates.front().pitch, p);

        // Just above the weighted salience: still the first plausible pitch, but not accepted.
        const auto missed = compute (spectrum, { guitarMode, 44100, 8, std::nextafter (weighted, 1.0e9f) });
        EXPECT_EQ (missed->firstPlausiblePitch, p);
        for (const auto& c : missed->acceptedCandidates)
            EXPECT_NE (c.pitch, p);
    }
}

TEST (SalienceWorkspace, SecondComputationOnOneWorkspaceRepeatsTheFirst)
{
    const auto spectrum = fixtures::toneSpectrum ({ 48.0, 57.0 }, 48000.0);
    const auto once = compute (spectrum, { guitarMode, 48000, 8, 1.0f });

    auto twice = compute (spectrum, { guitarMode, 48000, 8, 1.0f });
    // Deliberately without a reset in between: the computation has to replace what the first run
    // left. Lists that were merely appended to would come out twice as long.
    computeHarmonicSalience (*twice, guitarMode, spectrum.data(), 48000, 8, 1.0f);

    EXPECT_EQ (twice->peakBins, once->peakBins);
    EXPECT_EQ (twice->peakStart, once->peakStart);
    EXPECT_EQ (twice->peakEnd, once->peakEnd);
    EXPECT_EQ (twice->sortedCandidates, once->sortedCandidates);
    EXPECT_EQ (twice->acceptedCandidates, once->acceptedCandidates);
    EXPECT_EQ (twice->firstPlausiblePitch, once->firstPlausiblePitch);
    EXPECT_EQ (twice->peakEnergy, once->peakEnergy);
}

TEST (SalienceWorkspace, FrameAfterFrameWithoutAllocation)
{
    // The workspace and the spectra are made before the guarded block, so that their own
    // allocations do not count. The last spectrum is silence, and the second rate then starts on a
    // workspace that has just seen it.
    auto ws = std::make_unique<SalienceWorkspace>();
    const Spectrum spectra[] = { fixtures::toneSpectrum ({ 45.0 }, 44100.0),
                                 fixtures::toneSpectrum ({ 40.0, 52.0, 59.0, 64.0 }, 48000.0),
                                 {} };

    for (const auto rate : { 44100u, 48000u })
    {
        for (const auto& spectrum : spectra)
        {
            // The first pass runs on a workspace that has never been computed on, so the storage
            // reserved at construction must be enough from the very first frame.
            EXPECT_NO_HEAP_TRAFFIC ({
                resetSalienceWorkspace (*ws);
                computeHarmonicSalience (*ws, bassMode, spectrum.data(), rate, 10, 0.0f);
            });
        }
    }
}

TEST (SalienceWorkspace, PeakEnergySumsTheLargestUnmaskedValueOfEachRegion)
{
    // With exponent 1 a peak comes out as r * (r / r) = r, so the sum can be read off the roots:
    // 0.05 + 2 = 2.05. Had the two masked peaks counted, it would be 4.05.
    const auto ws = compute (rootsAt ({ { 20, 0.05f }, { 100, 1.0f }, { 102, 1.0f }, { 500, 2.0f } }),
                             { guitarMode, 44100, 1, 1.0f });
    ASSERT_EQ (ws->getNumRegions(), 4);
    // Regions 1 and 2 mask each other; regions 0 and 3 count with their peaks (r * 1).
    EXPECT_FLOAT_EQ (ws->peakEnergy, 0.05f + 2.0f);
}
