// The evidence a new pitch of the guitar recognisers' best set must show: clean harmonics rather
// than dips (a dip beside another pitch's harmonic is explained), harmonics that are spectral peaks
// (read with the spectrum's ends as 0, never beyond them), both held against the thresholds the
// recognisers share, and a set model that covers the spectrum's peaks.

#include "recognition/NewPitchEvidence.h"

#include "support/PitchSetFixtures.h"
#include "support/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

namespace
{
using fixtures::setOf;

/** Writes sharpened spectrum values at bins. */
void setSharpened (SalienceWorkspace& ws, std::initializer_list<std::pair<int, float>> values)
{
    for (const auto& [bin, value] : values)
        ws.sharpenedSpectrum[bin] = value;
}
} // namespace

//==============================================================================
TEST (HarmonicDips, CleanHarmonicsAgainstTheirNeighbours)
{
    // Eleven harmonics at bins 20, 40 .. 220: harmonic 1 is judged against the weaker of 2 and 3,
    // harmonic 11 against 10, the others against the weaker of their two neighbours. A harmonic
    // is clean while that neighbour is at most twice as strong.
    auto ws = fixtures::workspaceWithRegions ({});
    fixtures::setHarmonicSeries (*ws, 40, 20.0f);

    constexpr float noDip = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<int, float>> levels;
        float dips;
    };
    const Case cases[] = {
        { "every harmonic alike", {}, noDip },
        { "harmonic 1 under both of 2 and 3", { { 20, 0.4f } }, 10.0f / 2.0f },
        { "harmonic 1 under 2 but not under the weaker 3", { { 20, 0.4f }, { 60, 0.7f } }, noDip },
        { "a middle harmonic under both neighbours", { { 100, 0.3f } }, 10.0f / 2.0f },
        { "harmonic 11 under 10", { { 220, 0.4f } }, 10.0f / 2.0f },
        { "two dips", { { 100, 0.3f }, { 220, 0.4f } }, 9.0f / 4.0f },
    };

    for (const auto& c : cases)
    {
        for (int h = 1; h <= 11; ++h)
            ws->sharpenedSpectrum[20 * h] = 1.0f;
        setSharpened (*ws, c.levels);
        EXPECT_FLOAT_EQ (countHarmonicDips (*ws, 40, 0), c.dips) << c.what;
    }
}

TEST (HarmonicDips, ADipBesideAnotherPitchsHarmonicIsExplained)
{
    auto ws = fixtures::workspaceWithRegions ({});
    fixtures::setHarmonicBins (*ws, 40, { 20, 40, 60 });
    setSharpened (*ws, { { 20, 1.0f }, { 40, 0.2f }, { 60, 1.0f } });

    struct Case
    {
        int otherBin;
        float dips;
    };
    const Case cases[] = {
        { 50, std::numeric_limits<float>::infinity() }, // 10 bins away: explained
        { 30, std::numeric_limits<float>::infinity() },
        { 51, 2.0f / 2.0f }, // 11 bins away: a dip that counts
    };

    for (const auto& c : cases)
    {
        fixtures::setHarmonicBins (*ws, 47, { c.otherBin });
        EXPECT_FLOAT_EQ (countHarmonicDips (*ws, 40, setOf ({ 40, 47 })), c.dips) << c.otherBin;
        EXPECT_FLOAT_EQ (countHarmonicDips (*ws, 40, setOf ({ 40 })), 1.0f) << "its own harmonics explain nothing";
        EXPECT_FLOAT_EQ (countHarmonicDips (*ws, 40, 0), 1.0f) << "with no set every dip counts";
    }
}

TEST (HarmonicPeaks, ShareOfHarmonicsThatArePeaks)
{
    auto ws = fixtures::workspaceWithRegions ({});
    fixtures::setHarmonicBins (*ws, 45, { 100, 200, 300, 400 });

    // 100: a peak; 200: on a rising slope; 300: on a falling slope, which is not held against
    // it; 400: a peak, but masked.
    setSharpened (*ws, { { 98, 0.1f },  { 99, 0.5f },  { 100, 1.0f }, { 101, 0.5f }, { 102, 0.1f },
                         { 198, 0.1f }, { 199, 0.2f }, { 200, 0.4f }, { 201, 0.8f }, { 202, 1.0f },
                         { 298, 1.0f }, { 299, 0.8f }, { 300, 0.4f }, { 301, 0.2f }, { 302, 0.1f },
                         { 398, 0.1f }, { 399, 0.5f }, { 400, 1.0f }, { 401, 0.5f }, { 402, 0.1f } });
    ws->maskedBins[400] = 1.0f;

    EXPECT_FLOAT_EQ (harmonicPeakShare (*ws, 45), 2.0f / 4.0f);

    ws->maskedBins[400] = 0.0f;
    EXPECT_FLOAT_EQ (harmonicPeakShare (*ws, 45), 3.0f / 4.0f);

    fixtures::setHarmonicBins (*ws, 46, {});
    EXPECT_FLOAT_EQ (harmonicPeakShare (*ws, 46), 1.0f) << "no harmonics: nothing speaks against it";
}

TEST (HarmonicPeaks, TheEndsOfTheSpectrumReadAsZeroBeyondThem)
{
    // A harmonic near either end of the spectrum is judged with the bins beyond it read as 0,
    // never past the table: a top bin above its lower neighbour is a peak, and so on.
    auto ws = fixtures::workspaceWithRegions ({});

    struct Case
    {
        int bin;
        std::initializer_list<std::pair<int, float>> levels;
        float share;
    };
    const Case cases[] = {
        { 1023, { { 1021, 0.2f }, { 1022, 0.5f }, { 1023, 1.0f } }, 1.0f },
        { 1022, { { 1020, 0.2f }, { 1021, 0.5f }, { 1022, 1.0f }, { 1023, 0.5f } }, 1.0f },
        { 1022, { { 1020, 0.2f }, { 1021, 0.5f }, { 1022, 0.6f }, { 1023, 1.0f } }, 0.0f },
        { 1, { { 0, 0.5f }, { 1, 1.0f }, { 2, 0.5f }, { 3, 0.1f } }, 1.0f },
        { 1, { { 0, 1.0f }, { 1, 0.5f }, { 2, 0.8f } }, 0.0f }, // rising after, and above the 0 below bin 0
    };

    for (const auto& c : cases)
    {
        std::fill (std::begin (ws->sharpenedSpectrum), std::end (ws->sharpenedSpectrum), 0.0f);
        setSharpened (*ws, c.levels);
        fixtures::setHarmonicBins (*ws, 50, { c.bin });
        EXPECT_FLOAT_EQ (harmonicPeakShare (*ws, 50), c.share) << c.bin;
    }
}

TEST (HarmonicEvidence, ANewPitchWaitsForTooManyDipsOrTooFewPeaks)
{
    // Eleven harmonics at bins 20, 40 .. 220, each a peak of 1 with nothing around it.
    auto ws = fixtures::workspaceWithRegions ({});
    fixtures::setHarmonicSeries (*ws, 40, 20.0f);

    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<int, float>> levels;
        bool lacks;
    };
    const Case cases[] = {
        { "clean peaks", {}, false },
        { "two dips: 9 clean against 2 x 2", { { 100, 0.3f }, { 220, 0.4f } }, false },
        { "three dips: 8 clean against 2 x 3", { { 60, 0.3f }, { 100, 0.3f }, { 140, 0.3f } }, true },
        { "five harmonics on rising slopes",
          { { 21, 2.0f }, { 41, 2.0f }, { 61, 2.0f }, { 81, 2.0f }, { 101, 2.0f } },
          false },
        { "six harmonics on rising slopes",
          { { 21, 2.0f }, { 41, 2.0f }, { 61, 2.0f }, { 81, 2.0f }, { 101, 2.0f }, { 121, 2.0f } },
          true },
    };

    for (const auto& c : cases)
    {
        std::fill (std::begin (ws->sharpenedSpectrum), std::end (ws->sharpenedSpectrum), 0.0f);
        for (int h = 1; h <= 11; ++h)
            ws->sharpenedSpectrum[20 * h] = 1.0f;
        setSharpened (*ws, c.levels);
        EXPECT_EQ (lacksHarmonicEvidence (*ws, 40, setOf ({ 40 })), c.lacks) << c.what;
    }
}

TEST (ModelCoverage, TheSetsModelMustCoverThePeaksItTouches)
{
    // Two regions; pitch 40's harmonics lie in both.
    auto ws = fixtures::workspaceWithRegions ({ { 0, 20, 30 }, { 30, 40, 60 } });
    fixtures::setHarmonicBins (*ws, 40, { 20, 40 });
    ws->sharpenedSpectrum[20] = 1.0f;
    ws->sharpenedSpectrum[40] = 1.0f;

    struct Case
    {
        float model;
        bool masked;
        bool shortOfPeaks;
    };
    const Case cases[] = {
        { 1.0f, false, false },  // model 2 against peaks 2
        { 0.76f, false, false }, // 1.52 against 2
        { 0.74f, false, true },  // 1.48 against 2
        { 0.76f, true, false },  // a masked region counts neither in the model nor in the peaks
        { 0.74f, true, true },
    };

    for (const auto& c : cases)
    {
        ws->regionLevels[40][1] = c.model;
        ws->regionLevels[40][2] = c.model;
        ws->maskedBins[40] = c.masked ? 1.0f : 0.0f;
        EXPECT_EQ (isModelCoverageShort (*ws, setOf ({ 40 })), c.shortOfPeaks)
            << c.model << (c.masked ? " masked" : "");
    }

    // With no model at all the set is short.
    ws->regionLevels[40][1] = 0.0f;
    ws->regionLevels[40][2] = 1.0f;
    ws->maskedBins[40] = 1.0f;
    EXPECT_TRUE (isModelCoverageShort (*ws, setOf ({ 40 })));
    EXPECT_TRUE (isModelCoverageShort (*ws, 0)) << "an empty set explains nothing";
}
