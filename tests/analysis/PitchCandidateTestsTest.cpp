// Behaviour of the per-pitch evidence tests and pitch-set measures the recognisers share.

#include "analysis/PitchCandidateTests.h"
#include "model/PitchSet.h"
#include "support/AllocationGuard.h"
#include "support/PitchSetFixtures.h"
#include "support/SyntheticSpectra.h"
#include "support/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <memory>
#include <vector>

using fixtures::setOf;

namespace
{
std::unique_ptr<SalienceWorkspace> computed (std::initializer_list<double> pitches, unsigned int rate = 44100)
{
    auto ws = std::make_unique<SalienceWorkspace>();
    resetSalienceWorkspace (*ws);
    const auto spectrum = fixtures::toneSpectrum (pitches, rate);
    computeHarmonicSalience (*ws, RecognitionMode::guitar, spectrum.data(), rate, 8, 1.0f);
    return ws;
}

void clearPlausibilityCache (SalienceWorkspace& ws)
{
    for (auto& row : ws.plausibilityCache)
        for (auto& entry : row)
            entry = 0;
}
} // namespace

//==============================================================================
TEST (PitchEstimates, FundamentalFromTheHighestHarmonicWithABin)
{
    struct Case
    {
        const char* what;
        std::vector<int> bins;
        float f0;
    };
    const Case cases[] = {
        { "harmonics 1 and 2 only", { 50, 101 }, 50.5f },
        { "a bin for harmonic 9 as well", { 50, 101, 0, 0, 0, 0, 0, 0, 452 }, 452.0f / 9.0f },
        { "all eleven", { 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 221 }, 221.0f / 11.0f },
        { "no harmonic has a bin", {}, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto ws = fixtures::workspaceWithRegions ({});
        for (size_t k = 0; k < c.bins.size(); ++k)
            ws->harmonicBins[60][k + 1] = c.bins[k];
        EXPECT_EQ (estimateF0 (*ws, 60), c.f0) << c.what;
    }

    auto ws = fixtures::workspaceWithRegions ({});
    EXPECT_EQ (estimateF0 (*ws, -1), 0.0f);
    EXPECT_EQ (estimateF0 (*ws, 92), 0.0f);
}

TEST (PitchEstimates, MedianOfUpToTwentyNineValues)
{
    struct Case
    {
        const char* what;
        std::vector<float> values;
        float median;
    };
    std::vector<float> thirty (30, 1.0f), twentyNine;
    for (int i = 0; i < 29; ++i)
        twentyNine.push_back ((float) ((i * 7) % 29));

    const Case cases[] = {
        { "no values", {}, 0.0f },
        { "one value", { 4.0f }, 4.0f },
        { "two values give the upper one", { 3.0f, 1.0f }, 3.0f },
        { "three values", { 9.0f, 2.0f, 5.0f }, 5.0f },
        { "four values give the upper middle", { 4.0f, 1.0f, 3.0f, 2.0f }, 3.0f },
        { "five values", { 5.0f, -1.0f, 8.0f, 0.5f, 2.0f }, 2.0f },
        { "twenty-nine values", twentyNine, 14.0f },
        { "thirty values are too many", thirty, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (medianOf (c.values.data(), (int) c.values.size()), c.median) << c.what;
}

TEST (PitchEstimates, OctaveCheck)
{
    // Harmonic k of pitch 60 on bin 100 k.
    struct Case
    {
        const char* what;
        std::vector<float> root, sharpened;
        float result;
    };
    const std::vector<float> flat (11, 1.0f);
    const Case cases[] = {
        { "second harmonic dominates the sharpened odd ones",
          flat,
          { 0, 0.1f, 4.0f, 0.5f, 0, 0.1f, 0, 0.1f, 0, 0, 0 },
          0.0f },
        { "no doubling of the second and third over the first", { 1, 2, 2, 1, 1, 1, 1, 1, 1, 1 }, flat, 1.0f },
        { "doubled, and 6, 8 and 10 stand out over 7 and 9", { 1, 3, 3, 1, 1, 2, 1, 2, 1, 2 }, flat, 0.0f },
        { "doubled, but 7 is as strong as 6", { 1, 3, 3, 1, 1, 2, 2, 2, 1, 2 }, flat, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto ws = fixtures::workspaceWithRegions ({});
        fixtures::setHarmonicSeries (*ws, 60, 100.0f);
        for (int k = 1; k <= 10; ++k)
        {
            ws->rootSpectrum[100 * k] = c.root[(size_t) k - 1];
            ws->sharpenedSpectrum[100 * k] = c.sharpened[(size_t) k - 1];
        }
        EXPECT_EQ (passesOctaveCheck (*ws, 60), c.result) << c.what;
    }
}

TEST (PitchEstimates, OctaveEnergyRatio)
{
    auto ws = computed ({ 52.0 });
    for (int p = 73; p <= 91; ++p)
        EXPECT_EQ (octaveEnergyRatio (*ws, p), 1.0f) << p;

    EXPECT_GT (octaveEnergyRatio (*ws, 52), 0.9f);
    EXPECT_LT (octaveEnergyRatio (*ws, 40), 0.9f) << "the sub-octave's energy lies in the octave above it";
}

TEST (PitchEstimates, SubharmonicRatiosSeparateTheToneFromItsOctave)
{
    const auto ws = computed ({ 57.0 });
    for (const auto ratio : { subharmonicRatioTwoThirds, subharmonicRatioHalf, subharmonicRatioThird })
        EXPECT_GT (ratio (*ws, 57), 2.0f);

    // The octave's harmonics have the tone's odd harmonics one half spacing away.
    EXPECT_LT (subharmonicRatioHalf (*ws, 69), 1.1f);
    EXPECT_EQ (subharmonicRatioHalf (*ws, 30), 0.0f) << "a pitch without harmonics has no ratios";
}

//==============================================================================
TEST (PitchCandidate, NeedsAHarmonicWellAboveTheEnvelope)
{
    auto ws = computed ({ 57.0 });
    ASSERT_TRUE (isPitchCandidate (*ws, 57, 1.0f));

    // Every harmonic above 1.05 times the envelope, none above 1.2: not a candidate.
    auto flattened = std::make_unique<SalienceWorkspace> (*ws);
    for (int k = 1; k <= 11 && ws->harmonicBins[57][k] != 0; ++k)
        flattened->limitedLevels[57][k] = 1.15f * ws->envelope[ws->harmonicBins[57][k]];
    EXPECT_FALSE (isPitchCandidate (*flattened, 57, 1.0f));

    for (int k = 1; k <= 11 && ws->harmonicBins[57][k] != 0; ++k)
        flattened->limitedLevels[57][k] = 1.3f * ws->envelope[ws->harmonicBins[57][k]];
    EXPECT_TRUE (isPitchCandidate (*flattened, 57, 1.0f));
}

TEST (PitchCandidate, ThresholdOnTheSubharmonicRatios)
{
    auto ws = computed ({ 57.0 });
    const float lowest = std::min (
        { subharmonicRatioTwoThirds (*ws, 57), subharmonicRatioHalf (*ws, 57), subharmonicRatioThird (*ws, 57) });
    EXPECT_TRUE (isPitchCandidate (*ws, 57, std::nextafter (lowest, 0.0f)));
    EXPECT_FALSE (isPitchCandidate (*ws, 57, lowest));
}

TEST (PitchCandidate, PitchesOutsideTheSetRangeAreNoCandidates)
{
    const auto ws = computed ({ 57.0 });
    for (const int p : { -5, 0, 27, 92, 200 })
        EXPECT_FALSE (isPitchCandidate (*ws, p, 1.0f)) << p;
}

//==============================================================================
class HarmonicAttribution : public ::testing::Test
{
protected:
    // Region 5 spans bins 95..109; pitch 52's first harmonic and pitch 40's third lie in it.
    HarmonicAttribution()
        : ws (fixtures::workspaceWithRegions ({ { 0, 50, 95 }, { 95, 100, 110 }, { 110, 200, 1024 } }))
    {
        fixtures::setHarmonicBins (*ws, 52, { 100 });
        fixtures::setHarmonicBins (*ws, 40, { 34, 67, 102 });
        ws->rootSpectrum[34] = 1.0f;
        ws->rootSpectrum[67] = 1.0f;
        ws->rootSpectrum[100] = 1.0f;
    }

    void attribute (uint64_t set) { attributeHarmonicEnergy (*ws, set, owned, amplitudes); }

    std::unique_ptr<SalienceWorkspace> ws;
    HarmonicBinTable owned {};
    HarmonicLevelTable amplitudes {};
};

TEST_F (HarmonicAttribution, HigherPitchKeepsASharedBandUnlessTheLowerIsFarStronger)
{
    struct Case
    {
        float lowerLevel;
        bool lowerTakesIt;
    };
    const Case cases[] = { { 1.0f, false }, { 1.4f, false }, { 1.43f, true }, { 3.0f, true } };

    for (const auto& c : cases)
    {
        ws->rootSpectrum[102] = c.lowerLevel;
        attribute (setOf ({ 40, 52 }));
        EXPECT_EQ (owned[40][3], c.lowerTakesIt ? 102 : 0) << c.lowerLevel;
        EXPECT_EQ (owned[52][1], 100) << "a fundamental is always listed as owned";
        EXPECT_EQ (owned[40][1], 34);
        EXPECT_EQ (owned[40][2], 67);
    }
}

TEST_F (HarmonicAttribution, EvenHarmonicRaisesTheClaimWithoutTakingTheBand)
{
    // Pitch 52's harmonic now is its second, so the band stays unowned ...
    fixtures::setHarmonicBins (*ws, 52, { 50, 100 });
    ws->rootSpectrum[50] = 1.0f;

    ws->rootSpectrum[102] = 1.4f;
    attribute (setOf ({ 40, 52 }));
    EXPECT_EQ (owned[52][2], 0);
    EXPECT_EQ (owned[40][3], 0) << "... and the lower pitch needs 1 / 0.7 times its level";

    ws->rootSpectrum[102] = 1.5f;
    attribute (setOf ({ 40, 52 }));
    EXPECT_EQ (owned[40][3], 102);
}

TEST_F (HarmonicAttribution, AmplitudesBridgeHarmonicsThePitchDoesNotOwn)
{
    // Pitch 40 on every 200 bins (five harmonics); pitch 64's strong fundamental holds the band of
    // its third, and even harmonics own nothing. Only harmonics 1 and 5 are pitch 40's own.
    ws = fixtures::workspaceWithEvenRegions (20);
    fixtures::setHarmonicSeries (*ws, 40, 200.0f);
    const float levels[] = { 10.0f, 3.0f, 8.0f, 2.0f, 1.0f };
    for (int k = 1; k <= 5; ++k)
        ws->rootSpectrum[200 * k] = levels[k - 1];
    fixtures::setHarmonicBins (*ws, 64, { 600 });

    attribute (setOf ({ 40, 64 }));

    EXPECT_EQ (owned[40][3], 0);
    EXPECT_EQ (owned[64][1], 600);

    // The line from harmonic 1 (10) to harmonic 5 (1), never above the spectrum at the bin.
    const float expected[] = { 0.0f, 10.0f, 3.0f, 5.5f, 2.0f, 1.0f, 0, 0, 0, 0, 0, 0 };
    for (int k = 0; k <= 11; ++k)
        EXPECT_FLOAT_EQ (amplitudes[40][k], expected[k]) << k;
    EXPECT_FLOAT_EQ (amplitudes[64][1], 8.0f);
}

TEST_F (HarmonicAttribution, EvenHarmonicAboveTheLineIsCutToIt)
{
    ws = fixtures::workspaceWithEvenRegions (20);
    fixtures::setHarmonicSeries (*ws, 40, 300.0f); // harmonics on 300, 600, 900
    ws->rootSpectrum[300] = 10.0f;
    ws->rootSpectrum[600] = 20.0f;
    ws->rootSpectrum[900] = 6.0f;

    attribute (setOf ({ 40 }));
    EXPECT_FLOAT_EQ (amplitudes[40][1], 10.0f);
    EXPECT_FLOAT_EQ (amplitudes[40][2], 8.0f);
    EXPECT_FLOAT_EQ (amplitudes[40][3], 6.0f);
    EXPECT_EQ (owned[40][2], 0);
}

TEST_F (HarmonicAttribution, ClearsEveryRowAndWorksWithoutRegions)
{
    for (auto& row : amplitudes)
        for (auto& v : row)
            v = 5.0f;
    for (auto& row : owned)
        for (auto& v : row)
            v = 7;

    ws = fixtures::workspaceWithRegions ({});
    fixtures::setHarmonicSeries (*ws, 45, 20.0f);
    ws->rootSpectrum[20] = 1.0f;
    EXPECT_NO_HEAP_TRAFFIC (attribute (setOf ({ 45 })));

    for (int p = 28; p <= 91; ++p)
        for (int k = 0; k <= 11; ++k)
            if (! (p == 45 && k == 1))
                ASSERT_EQ (amplitudes[p][k], 0.0f) << p << "/" << k;
    EXPECT_EQ (amplitudes[45][1], 1.0f);
    EXPECT_EQ (owned[45][1], 20);
}

//==============================================================================
TEST (SetMeasures, OwnerMapMarksSharedBandsWithMinusOne)
{
    auto ws = fixtures::workspaceWithEvenRegions (10);
    fixtures::setHarmonicBins (*ws, 40, { 15, 33 });
    fixtures::setHarmonicBins (*ws, 47, { 37, 55 });
    int32_t map[1024];

    const int both[] = { 40, 47 };
    mapHarmonicOwners (*ws, both, 2, map);
    for (int b = 0; b < 1024; ++b)
    {
        int expected = 0;
        if (b >= 10 && b < 20)
            expected = 40;
        else if (b >= 30 && b < 40)
            expected = -1;
        else if (b >= 50 && b < 60)
            expected = 47;
        ASSERT_EQ (map[b], expected) << b;
    }

    const int one[] = { 47 };
    mapHarmonicOwners (*ws, one, 1, map);
    EXPECT_EQ (map[15], 0) << "the map is cleared first";
    EXPECT_EQ (map[35], 47);
}

TEST (SetMeasures, UnsharedLevelLeavesOutOwnedBins)
{
    auto ws = fixtures::workspaceWithEvenRegions (10);
    fixtures::setHarmonicBins (*ws, 40, { 15, 33, 51 });
    ws->harmonicLevels[40][1] = 1.0f;
    ws->harmonicLevels[40][2] = 2.0f;
    ws->harmonicLevels[40][3] = 4.0f;

    int32_t map[1024];
    const int other[] = { 47 };
    fixtures::setHarmonicBins (*ws, 47, { 35 });
    mapHarmonicOwners (*ws, other, 1, map);

    EXPECT_EQ (unsharedHarmonicLevel (*ws, 40, nullptr), 7.0f);
    EXPECT_EQ (unsharedHarmonicLevel (*ws, 40, &map), 5.0f);
    EXPECT_EQ (unsharedHarmonicLevel (*ws, 92, nullptr), 0.0f);
}

TEST (SetMeasures, IntervalGainIsTheNewBandEnergyOfTheUpperNote)
{
    auto ws = fixtures::workspaceWithEvenRegions (10);
    fixtures::setHarmonicBins (*ws, 40, { 15, 35 });
    ws->regionLevels[40][1] = 2.0f;
    ws->regionLevels[40][2] = 2.0f;
    fixtures::setHarmonicBins (*ws, 52, { 33, 75 });
    ws->regionLevels[52][1] = 3.0f; // raises region 3 from 2 to 3
    ws->regionLevels[52][2] = 1.0f; // a new region

    EXPECT_FLOAT_EQ (intervalGain (*ws, 52, 12), (6.0f - 4.0f) / 4.0f);

    ws->maskedBins[75] = 1.0f;
    EXPECT_FLOAT_EQ (intervalGain (*ws, 52, 12), (5.0f - 4.0f) / 4.0f) << "masked harmonics add nothing";

    EXPECT_EQ (intervalGain (*ws, 52, 7), 1.0f) << "the note below has no harmonics";
    EXPECT_EQ (intervalGain (*ws, 30, 40), 1.0f) << "the note below lies outside the tables";
}

TEST (SetMeasures, ModelTakesTheLargestUnmaskedLevelPerRegion)
{
    auto ws = fixtures::workspaceWithEvenRegions (10);
    fixtures::setHarmonicBins (*ws, 40, { 15, 35, 55 });
    ws->regionLevels[40][1] = 1.0f;
    ws->regionLevels[40][2] = 2.0f;
    ws->regionLevels[40][3] = 3.0f;
    fixtures::setHarmonicBins (*ws, 45, { 16, 36 });
    ws->regionLevels[45][1] = 0.5f;
    ws->regionLevels[45][2] = 4.0f;
    ws->maskedBins[55] = 1.0f;

    float model[200] {};
    buildPitchSetModel (*ws, model, setOf ({ 40, 45 }));
    EXPECT_EQ (model[1], 1.0f);
    EXPECT_EQ (model[3], 4.0f);
    EXPECT_EQ (model[5], 0.0f) << "masked";

    float untouched[200] {};
    buildPitchSetModel (*ws, untouched, setOf ({ 40, 41, 42, 43, 44, 45, 46 }));
    EXPECT_EQ (std::count (untouched, untouched + 200, 0.0f), 200) << "seven pitches leave the model alone";
}

//==============================================================================
TEST (PitchSetPlausibility, DominantFirstCandidatePassesAlone)
{
    auto ws = computed ({ 45.0 });
    ASSERT_EQ (ws->sortedCandidates.front().pitch, 45);
    EXPECT_TRUE (isPitchSetPlausible (*ws, 45, 0, false)) << "even without a prior";
    EXPECT_FALSE (isPitchSetPlausible (*ws, 57, 0, false)) << "the octave has no prior";
}

TEST (PitchSetPlausibility, PairOfTonesAgainstOctaveAndFifthConfusions)
{
    struct Case
    {
        int low, high;
    };
    const Case cases[] = { { 48, 57 }, { 40, 59 }, { 45, 52 }, { 57, 64 } };

    for (const auto rate : { 44100u, 48000u })
    {
        for (const auto& c : cases)
        {
            auto ws = computed ({ (double) c.low, (double) c.high }, rate);
            const auto where = ::testing::Message() << "rate " << rate << " {" << c.low << ", " << c.high << "}";

            // Without a prior only the re-attack test lets a pitch through.
            EXPECT_FALSE (isPitchSetPlausible (*ws, c.high, PitchSet::bitOf (c.low), false)) << where;
            EXPECT_TRUE (isPitchSetPlausible (*ws, c.high, PitchSet::bitOf (c.low), true)) << where;
            EXPECT_TRUE (isPitchSetPlausible (*ws, c.low, PitchSet::bitOf (c.high), true)) << where;

            for (int p = 28; p <= 91; ++p)
                ws->pitchFactor[p] = 1.0f;
            clearPlausibilityCache (*ws);
            EXPECT_TRUE (isPitchSetPlausible (*ws, c.high, PitchSet::bitOf (c.low), false)) << where;
            EXPECT_TRUE (isPitchSetPlausible (*ws, c.low, PitchSet::bitOf (c.high), false)) << where;
            if (c.low + 12 != c.high)
                EXPECT_FALSE (isPitchSetPlausible (*ws, c.low + 12, PitchSet::bitOf (c.low), false)) << where;
            EXPECT_FALSE (isPitchSetPlausible (*ws, c.high + 12, setOf ({ c.low, c.high }), false)) << where;
        }
    }
}

TEST (PitchSetPlausibility, OwnEvidenceIsCachedPerPositionForTheFrame)
{
    auto ws = computed ({ 48.0, 57.0 });
    for (int p = 28; p <= 91; ++p)
        ws->pitchFactor[p] = 1.0f;

    struct Case
    {
        const char* what;
        int pitch;
        uint64_t others;
        int row;
    };
    const Case cases[] = {
        { "above every other pitch", 57, setOf ({ 48 }), 1 },
        { "enclosed", 57, setOf ({ 52, 62 }), 2 },
        { "anywhere else", 48, setOf ({ 57 }), 0 },
    };

    for (const auto& c : cases)
    {
        clearPlausibilityCache (*ws);
        const bool first = isPitchSetPlausible (*ws, c.pitch, c.others, false);
        const int cached = ws->plausibilityCache[c.row][c.pitch];
        EXPECT_NE (cached, 0) << c.what;
        for (int row = 0; row < 3; ++row)
            if (row != c.row)
                EXPECT_EQ (ws->plausibilityCache[row][c.pitch], 0) << c.what;

        // The second call trusts the cached verdict.
        EXPECT_EQ (isPitchSetPlausible (*ws, c.pitch, c.others, false), first) << c.what;
        ws->plausibilityCache[c.row][c.pitch] = -1;
        EXPECT_FALSE (isPitchSetPlausible (*ws, c.pitch, c.others, false)) << c.what;
    }

    // A new frame clears the cache.
    const auto spectrum = fixtures::toneSpectrum ({ 48.0, 57.0 }, 44100);
    computeHarmonicSalience (*ws, RecognitionMode::guitar, spectrum.data(), 44100, 8, 1.0f);
    for (const auto& row : ws->plausibilityCache)
        EXPECT_EQ (std::count (std::begin (row), std::end (row), 0), 92);
}

TEST (PitchSetPlausibility, OnlyAcceptedCandidatesJoinASet)
{
    auto ws = computed ({ 48.0, 57.0 });
    for (int p = 28; p <= 91; ++p)
        ws->pitchFactor[p] = 1.0f;
    ASSERT_TRUE (isPitchSetPlausible (*ws, 57, PitchSet::bitOf (48), false));

    clearPlausibilityCache (*ws);
    ws->acceptedCandidates.clear();
    EXPECT_FALSE (isPitchSetPlausible (*ws, 57, PitchSet::bitOf (48), false));

    auto single = computed ({ 45.0 });
    single->acceptedCandidates.clear();
    EXPECT_TRUE (isPitchSetPlausible (*single, 45, 0, false)) << "the dominant first candidate needs no acceptance";
    EXPECT_FALSE (isPitchSetPlausible (*single, 45, 0, true)) << "... unless it is re-attacked";
}

TEST (PitchSetPlausibility, EdgePitchesReadNoNeighbourOutsideTheTables)
{
    auto ws = computed ({ 28.0 + 12.0, 91.0 - 12.0 });
    for (int p = 28; p <= 91; ++p)
        ws->pitchFactor[p] = 1.0f;
    ws->acceptedCandidates.push_back ({ 1.0f, 28 });
    ws->acceptedCandidates.push_back ({ 1.0f, 91 });

    EXPECT_NO_HEAP_TRAFFIC ({
        for (const bool reattack : { false, true })
        {
            isPitchSetPlausible (*ws, 28, setOf ({ 29, 35, 40 }), reattack);
            isPitchSetPlausible (*ws, 91, setOf ({ 72, 84, 90 }), reattack);
            isPitchSetPlausible (*ws, 91, setOf ({ 28 }), reattack);
            isPitchSetPlausible (*ws, 28, ~(uint64_t) 0, reattack);
        }
    });
    EXPECT_FALSE (isPitchSetPlausible (*ws, 27, 0, true));
    EXPECT_FALSE (isPitchSetPlausible (*ws, 92, 0, true));
}

//==============================================================================
TEST (Fingering, CostOfAStringAssignment)
{
    using Strings = std::array<int32_t, 6>;
    struct Case
    {
        Strings strings;
        float cost;
    };
    const Case cases[] = {
        { { 40, 45, -1, -1, -1, -1 }, 0.0f },
        { { 38, -1, -1, -1, -1, -1 }, 64.0f },
        { { 43, -1, -1, -1, -1, 66 }, 9.0f + 4.0f },
        { { -1, -1, -1, -1, -1, -1 }, 0.0f },
        { { 40, 44, 52, 55, 59, 63 }, 49.0f + 4.0f + 49.0f },
    };

    for (const auto& c : cases)
    {
        FingeringChoice best;
        EXPECT_EQ (fingeringCost (best, c.strings), c.cost);
        EXPECT_EQ (best.cost, c.cost);
        EXPECT_EQ (best.strings, c.strings);
    }
}

TEST (Fingering, OnlyAStrictlyCheaperAssignmentBecomesTheBest)
{
    FingeringChoice best;
    const std::array<int32_t, 6> first { 43, -1, -1, -1, -1, -1 };   // 9
    const std::array<int32_t, 6> equal { -1, 48, -1, -1, -1, -1 };   // 9
    const std::array<int32_t, 6> cheaper { -1, -1, 51, -1, -1, -1 }; // 1
    const std::array<int32_t, 6> dearer { -1, -1, -1, -1, -1, 70 };  // 36

    fingeringCost (best, first);
    EXPECT_EQ (fingeringCost (best, equal), 9.0f);
    EXPECT_EQ (best.strings, first);
    EXPECT_EQ (fingeringCost (best, cheaper), 1.0f);
    EXPECT_EQ (fingeringCost (best, dearer), 36.0f);
    EXPECT_EQ (best.strings, cheaper);
    EXPECT_EQ (best.cost, 1.0f);
}
