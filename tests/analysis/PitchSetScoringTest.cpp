// Behaviour of the harmonic profile of a pitch and of the pitch-set score.

#include "analysis/PitchSetScoring.h"
#include "model/PitchSet.h"
#include "support/AllocationGuard.h"
#include "support/PitchSetFixtures.h"
#include "support/SyntheticSpectra.h"
#include "support/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using fixtures::setOf;

namespace
{
// The array reference makes a buffer of any other length fail to compile. Copying into a vector
// lets EXPECT_EQ compare and print all entries at once.
std::vector<float> asVector (const float (&values)[SalienceWorkspace::harmonicEntries])
{
    return { values, values + SalienceWorkspace::harmonicEntries };
}
} // namespace

//==============================================================================
TEST (HarmonicProfile, EachHarmonicIsLimitedByItsNeighbourPositions)
{
    auto ws = fixtures::workspaceWithRegions ({});
    fixtures::setHarmonicSeries (*ws, 50, 100.0f); // harmonics 1..10, the tenth on bin 1000
    auto& r = ws->rootSpectrum;
    r[0] = 7.0f;
    // The two lines after this loop replace harmonics 9 and 10 with 2 and 30. The expected limit
    // is the larger neighbour: harmonic 1 gives min (20, max (7, 5)) = 7, harmonic 3 gives min
    // (20, 5) = 5, and harmonic 9 keeps its own 2 between 5 and 30.
    for (int k = 1; k <= 10; ++k)
        r[100 * k] = k % 2 == 1 ? 20.0f : 5.0f;
    r[900] = 2.0f;
    r[1000] = 30.0f;

    float levels[12], profile[12];
    // Stale values prove that the zeros expected in levels are written by the call.
    std::fill (levels, levels + 12, 9.0f);
    computeHarmonicProfile (*ws, 50, levels, profile);

    // Harmonic 1 by r[0] and r[200]; harmonic 10 has its upper neighbour at 1100 and stays whole.
    EXPECT_EQ (asVector (profile), (std::vector<float> { 0, 7, 5, 5, 5, 5, 5, 5, 5, 2, 30, 0 }));
    EXPECT_EQ (asVector (levels), std::vector<float> (12, 0.0f));
}

TEST (HarmonicProfile, PitchWithoutHarmonicBinsHasAnEmptyProfile)
{
    auto ws = fixtures::workspaceWithRegions ({});
    std::fill (ws->rootSpectrum, ws->rootSpectrum + 1024, 1.0f);

    for (const int pitch : { 30, 60, 91 })
    {
        float levels[12], profile[12];
        std::fill (profile, profile + 12, 3.0f);
        std::fill (levels, levels + 12, 3.0f);
        computeHarmonicProfile (*ws, pitch, levels, profile);
        EXPECT_EQ (asVector (profile), std::vector<float> (12, 0.0f)) << pitch;
        EXPECT_EQ (asVector (levels), std::vector<float> (12, 0.0f)) << pitch;
    }
}

//==============================================================================
class PitchSetScore : public ::testing::Test
{
protected:
    // Twenty regions of ten bins: region w covers bins 10w .. 10w + 9.
    PitchSetScore()
        : ws (fixtures::workspaceWithRegions ({}))
    {
        // peakEnd is one past the last bin, so region 3 is stored as start 30, peak 35, end 40.
        // peakOfBin is the reverse map and must agree with these bounds.
        for (int w = 0; w < 20; ++w)
        {
            ws->peakStart.push_back (10 * w);
            ws->peakBins.push_back (10 * w + 5);
            ws->peakEnd.push_back (10 * w + 10);
            for (int b = 10 * w; b < 10 * w + 10; ++b)
                ws->peakOfBin[b] = w;
        }
        // The last region is stretched to bin 1023 so that no bin lacks a region; its peak stays
        // at 195.
        ws->peakEnd.back() = 1024;
        for (int b = 200; b < 1024; ++b)
            ws->peakOfBin[b] = 19;
    }

    /** Gives a pitch one harmonic in the middle of a region with a model level. */
    void modelPitch (int pitch, int region, float level)
    {
        fixtures::setHarmonicBins (*ws, pitch, { 10 * region + 5 });
        ws->regionLevels[pitch][1] = level;
    }

    // Writes ten bins whatever the region: for region 19 only bins 190 to 199 change, and 200 to
    // 1023 keep their values.
    void fillRegion (int region, float value)
    {
        for (int b = 10 * region; b < 10 * region + 10; ++b)
            ws->rootSpectrum[b] = value;
    }

    std::unique_ptr<SalienceWorkspace> ws;
};

TEST_F (PitchSetScore, NeighboursCountOncePerRegionWithinSixPlaces)
{
    modelPitch (40, 10, 1.0f);
    fillRegion (10, 1.0f);
    fillRegion (3, 100.0f); // seven places below: out of reach
    fillRegion (16, 0.2f);  // six places above: a neighbour
    fillRegion (11, 0.4f);  // one place above: a neighbour

    // a = 10, c = (0.2 x 10 + 0.4 x 10) / 12 neighbouring regions (4..9 and 11..16)
    const float c = 6.0f / 12.0f;
    // Here a is the mean explained energy per modelled region and c the mean energy per
    // neighbouring region, so the score is 10 / 10.5, about 0.952. Region 3 would add 1000 to the
    // neighbour sum if it were in reach.
    EXPECT_FLOAT_EQ (scorePitchSet (*ws, setOf ({ 40 })), 10.0f / (10.0f + c));

    // A second modelled region next to it: it is explained, never a neighbour, and the two share
    // their neighbours (regions 4 to 17 but themselves).
    modelPitch (45, 11, 1.0f);
    // Region 11 explains 10 x min (1, 0.4) = 4, so the mean is 7. Region 16 is in reach of both
    // modelled regions yet adds its 2 only once, giving 7 / 7.167, about 0.977.
    const float a2 = (10.0f + 4.0f) / 2.0f;
    const float c2 = 2.0f / 12.0f;
    EXPECT_FLOAT_EQ (scorePitchSet (*ws, setOf ({ 40, 45 })), a2 / (a2 + c2));
}

TEST_F (PitchSetScore, EdgeCases)
{
    modelPitch (40, 10, 1.0f);
    fillRegion (10, 1.0f);
    fillRegion (9, 1.0f);

    modelPitch (50, 12, 1.0f);
    ws->maskedBins[125] = 1.0f;

    modelPitch (60, 19, 1.0f);
    fillRegion (19, 1.0f);
    fillRegion (12, 0.0f);

    EXPECT_EQ (scorePitchSet (*ws, 0), 0.0f) << "empty set";
    EXPECT_EQ (scorePitchSet (*ws, setOf ({ 50 })), 0.0f) << "every harmonic masked";
    // Pitch 40 alone would score 10 / (10 + 10 / 12), about 0.923, so the zero comes from the size
    // of the set.
    EXPECT_EQ (scorePitchSet (*ws, setOf ({ 40, 41, 42, 43, 44, 45, 46 })), 0.0f) << "seven pitches";
    EXPECT_EQ (scorePitchSet (*ws, setOf ({ 30 })), 0.0f) << "a pitch without harmonics";

    // Alone at the top with silent neighbours: nothing unexplained around it.
    for (int w = 13; w < 19; ++w)
        fillRegion (w, 0.0f);
    // Region 19 is the last, so its neighbours are regions 13 to 18. Regions 9 and 10 still hold
    // energy but are out of reach; c is 0 and the ratio is exactly 1.
    EXPECT_EQ (scorePitchSet (*ws, setOf ({ 60 })), 1.0f);
}

TEST (PitchSetScoreOnRegions, ExplainedEnergyAgainstItsOnlyNeighbour)
{
    auto ws = fixtures::workspaceWithRegions ({ { 0, 5, 10 }, { 10, 15, 20 } });
    fixtures::setHarmonicBins (*ws, 40, { 15 });
    ws->regionLevels[40][1] = 1.0f;
    for (int b = 0; b < 20; ++b)
        ws->rootSpectrum[b] = 0.5f;

    // Explained: ten bins of min (1, 0.5); the neighbour holds as much.
    EXPECT_FLOAT_EQ (scorePitchSet (*ws, PitchSet::bitOf (40)), 0.5f);

    // Only min (model, spectrum) counts as explained: a model of 0.25 halves it.
    ws->regionLevels[40][1] = 0.25f;
    // The part of region 1 above the model, another 2.5, is not held against the pitch: the score
    // is 2.5 / 7.5, not 2.5 / 10.
    EXPECT_FLOAT_EQ (scorePitchSet (*ws, PitchSet::bitOf (40)), 2.5f / (2.5f + 5.0f));
}

TEST (PitchSetScoreOnRegions, OnlyPeakOfTheSpectrumScoresOne)
{
    // One region spans all bins, so there is no neighbour to average over. The mean must then
    // count as 0; dividing zero by zero would give NaN and fail the comparison.
    auto ws = fixtures::workspaceWithRegions ({ { 0, 100, 1024 } });
    ws->rootSpectrum[100] = 1.0f;
    fixtures::setHarmonicBins (*ws, 40, { 100 });
    ws->regionLevels[40][1] = 1.0f;
    EXPECT_EQ (scorePitchSet (*ws, PitchSet::bitOf (40)), 1.0f);
}

TEST (PitchSetScoreOnSpectra, TruePairScoresAboveItsOctaveAndFifthConfusions)
{
    struct Pair
    {
        int low, high;
    };
    const Pair pairs[] = { { 40, 47 }, { 45, 52 }, { 48, 57 }, { 43, 59 }, { 45, 57 }, { 57, 64 } };

    for (const auto rate : { 44100u, 48000u })
    {
        for (const auto& pair : pairs)
        {
            auto ws = std::make_unique<SalienceWorkspace>();
            resetSalienceWorkspace (*ws);
            const auto spectrum = fixtures::toneSpectrum ({ (double) pair.low, (double) pair.high }, rate);
            // This has to run before any scoring, because it fills the freshly reset workspace
            // that the true pair and all its confusions are then scored on.
            computeHarmonicSalience (*ws, RecognitionMode::guitar, spectrum.data(), rate, 8, 1.0f);

            const int a = pair.low, b = pair.high;
            const float truth = scorePitchSet (*ws, setOf ({ a, b }));
            // Some shifts land on the other note: for { 45, 57 }, a + 12 names 57 twice, which
            // amounts to the single note { 57 }. Such entries repeat the last two and do no harm.
            const std::vector<std::vector<int>> confusions = {
                { a - 12, b }, { a + 12, b }, { a, b - 12 }, { a, b + 12 }, { a - 7, b },
                { a + 7, b },  { a, b - 7 },  { a, b + 7 },  { a },         { b },
            };

            for (const auto& confusion : confusions)
            {
                uint64_t set = 0;
                for (const int p : confusion)
                    set = PitchSet::with (set, p);
                EXPECT_GT (truth, scorePitchSet (*ws, set))
                    << "rate " << rate << " {" << a << ", " << b << "} against {" << confusion.front() << ", "
                    << confusion.back() << "}";
            }
        }
    }
}

TEST (PitchSetScoreOnSpectra, ScoringAndProfilesDoNotAllocate)
{
    auto ws = std::make_unique<SalienceWorkspace>();
    resetSalienceWorkspace (*ws);
    const auto spectrum = fixtures::toneSpectrum ({ 45.0, 52.0, 57.0 }, 44100.0);
    computeHarmonicSalience (*ws, RecognitionMode::guitar, spectrum.data(), 44100, 8, 1.0f);

    float levels[12], profile[12];
    float score = 0.0f;
    // The salience computation stays outside the guard, so only scoring and the profile are held
    // to the no-allocation rule. The positive results checked below show that both calls did real
    // work.
    EXPECT_NO_HEAP_TRAFFIC ({
        score = scorePitchSet (*ws, setOf ({ 45, 52, 57 }));
        computeHarmonicProfile (*ws, 45, levels, profile);
    });
    EXPECT_GT (score, 0.0f);
    EXPECT_GT (profile[1], 0.0f);
}
