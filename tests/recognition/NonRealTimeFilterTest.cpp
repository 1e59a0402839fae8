// The pitch-set search: what the first search makes of the initial list, the one- and two-pitch
// sets it settles on for synthetic spectra, the bass's rule that young seeds do not grow, semitone
// glides, the attack-strength test, the balance rule, re-attack variants, the onset test and the
// choice of the best hypothesis; and no allocation on the render thread.

#include "recognition/NonRealTimeFilter.h"

#include "model/PitchSet.h"
#include "support/AllocationGuard.h"
#include "support/PitchSetFixtures.h"
#include "support/SyntheticSpectra.h"
#include "support/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
using WS = SalienceWorkspace;
using Settings = NonRealTimeFilter::Settings;

using fixtures::setOf;

/** A filter with its owner's rings, the frame's workspace and per-pitch inputs. */
class SearchTest : public ::testing::Test
{
protected:
    // Starts every test with a prior and a gate of 1 for each pitch, so neither input favours or
    // drops a pitch unless a test changes it.
    explicit SearchTest (const Settings& settings = Settings::forGuitar (Tuning::guitar()))
        : filter (tracking, settings)
    {
        std::fill (std::begin (prior), std::end (prior), 1.0f);
        std::fill (std::begin (gate), std::end (gate), 1.0f);
    }

    /** The workspace of a spectrum of tones, every pitch given a prior. */
    void analyse (std::initializer_list<double> pitches, unsigned int rate = 44100)
    {
        // The workspace is reused from frame to frame, so it is reset before the new spectrum is
        // analysed.
        resetSalienceWorkspace (*workspace);
        const auto spectrum = fixtures::toneSpectrum (pitches, rate);
        computeHarmonicSalience (*workspace, RecognitionMode::guitar, spectrum.data(), rate, 8, 1.0f);
        // Comes last so that pitchFactor holds the same values as the prior that search() passes
        // in.
        std::copy (std::begin (prior), std::end (prior), workspace->pitchFactor);
    }

    // Hands the search the workspace's own candidate lists, so a test can steer it by editing
    // those lists between analyse() and search().
    void search (float attackStrength = 1.0f, int maxPolyphony = 6)
    {
        filter.searchHypotheses (*workspace, workspace->sortedCandidates, workspace->acceptedCandidates,
                                 { prior, gate, attackStrength, maxPolyphony });
    }

    // The call also fills ages and pitchTable, so tests that read either of them must call best()
    // first.
    uint64_t best() { return filter.takeBestHypothesis (ages, pitchTable); }

    /** Makes the list hold exactly these records. */
    void seedWith (std::initializer_list<PitchSetHypothesis> records)
    {
        // With the count at zero the new records overwrite the array from index 0. The capacity is
        // not checked here; the callers pass three records at most.
        filter.hypotheses.count = 0;
        for (const auto& record : records)
            filter.hypotheses.records[(size_t) filter.hypotheses.count++] = record;
    }

    // Points into the filter's own list, or is null when the set is not there. Look the set up
    // again after another search.
    const PitchSetHypothesis* recordWith (uint64_t set) { return filter.hypotheses.findSet (set); }

    // Declared before filter because members are constructed in this order and the filter's
    // constructor is given this object. Tests later change it in place and expect the filter to
    // see the change.
    TemporalTracking tracking;
    NonRealTimeFilter filter;
    std::unique_ptr<SalienceWorkspace> workspace = std::make_unique<SalienceWorkspace>();
    float prior[WS::numPitches] {};
    float gate[WS::numPitches] {};
    // Indexed by pitch - 28, unlike pitchTable, whose rows are indexed by the pitch itself and
    // whose columns 1 to 11 hold the harmonics.
    std::array<uint8_t, PitchSetHypothesis::numAges> ages {};
    HarmonicLevelTable pitchTable {};
};

// Builds a record as an earlier frame would have left it, with the same age for each pitch of the
// set. A search adds one frame to a pitch that goes on, so age 30 here is read back as 31. Ages
// above 255 would wrap in the cast.
PitchSetHypothesis seedRecord (uint64_t set, int age, double score = 1.0)
{
    PitchSetHypothesis record;
    record.pitchSet = set;
    record.score = score;
    // 28 to 91 are 64 pitches, one for each bit of the set.
    for (int p = 28; p <= 91; ++p)
        if (PitchSet::contains (set, p))
            record.age[(size_t) (p - 28)] = (uint8_t) age;
    return record;
}

//==============================================================================
TEST_F (SearchTest, TheFirstSearchGrowsFromTheEmptySetAtHalfItsScore)
{
    // A new filter already holds one record, the empty set at score 1, which is the seed that the
    // first search grows from. Halving it gives the 0.5 expected below.
    ASSERT_EQ (filter.hypotheses.count, 1);
    EXPECT_EQ (filter.hypotheses.records[0].pitchSet, 0u);
    EXPECT_EQ (filter.hypotheses.records[0].score, 1.0);

    analyse ({ 45.0 });
    search();

    // The counter has moved on to 1, while the records made in that search carry 0, the count
    // before it.
    EXPECT_EQ (filter.frameCounter, 1);
    EXPECT_EQ (filter.getWorkspace(), workspace.get());
    ASSERT_GE (filter.hypotheses.count, 2);
    EXPECT_EQ (filter.hypotheses.records[0].pitchSet, 0u) << "the empty set comes first";
    EXPECT_EQ (filter.hypotheses.records[0].score, 0.5);

    for (const auto& record : filter.hypotheses)
    {
        EXPECT_EQ (record.frame, 0);
        EXPECT_EQ (record.previousSet, 0u);
        if (record.pitchSet != 0)
            EXPECT_GT (record.score, 0.5) << "0.5 plus what it explains";
    }

    // Asserted before best() so that a failure tells a set that was never found from one that was
    // found but outscored.
    ASSERT_NE (recordWith (setOf ({ 45 })), nullptr);
    EXPECT_EQ (best(), setOf ({ 45 }));
    EXPECT_EQ (ages[45 - 28], 1);
}

TEST_F (SearchTest, SettlesOnTheTonesOfSyntheticSpectra)
{
    struct Case
    {
        // The list only refers to its elements. They live as long as the array of cases because
        // each case is initialised in place with braces; assigning a braced list to this member
        // later would leave it dangling.
        std::initializer_list<double> tones;
        uint64_t set;
        unsigned int rate;
    };
    const Case cases[] = {
        { { 45.0 }, setOf ({ 45 }), 44100 },
        { { 57.0 }, setOf ({ 57 }), 48000 },
        { { 48.0, 57.0 }, setOf ({ 48, 57 }), 44100 },
        { { 45.0, 52.0 }, setOf ({ 45, 52 }), 48000 },
    };

    for (const auto& c : cases)
    {
        // Each case needs its own filter, since the records left by one spectrum would be the
        // seeds for the next.
        NonRealTimeFilter fresh (tracking, Settings::forGuitar (Tuning::guitar()));
        // Each search starts from the records of the one before, so a set has six frames in which
        // to grow and to gather its score.
        for (int frame = 0; frame < 6; ++frame)
        {
            analyse (c.tones, c.rate);
            fresh.searchHypotheses (*workspace, workspace->sortedCandidates, workspace->acceptedCandidates,
                                    { prior, gate, 1.0f, 6 });
        }
        EXPECT_EQ (fresh.takeBestHypothesis (ages, pitchTable), c.set) << "first tone " << *c.tones.begin();
    }
}

TEST_F (SearchTest, TheBestHypothesisFillsTheAgesAndTheVoiceTable)
{
    // Row 0 of voices belongs to the lower pitch, 40, and row 1 to 52. Column h holds harmonic h +
    // 1, so harmonic 3 of pitch 52 is voices[1][2] = 20 + 2 = 22, which is read back as
    // pitchTable[52][3].
    auto first = seedRecord (setOf ({ 40, 52 }), 12, 3.0);
    for (int h = 0; h < 11; ++h)
    {
        first.voices[0][(size_t) h] = 1.0f + (float) h;
        first.voices[1][(size_t) h] = 20.0f + (float) h;
    }
    // Two records share the top score of 3, and a weaker one stands before them, so neither the
    // first nor the last record of the list is the right answer.
    seedWith ({ seedRecord (setOf ({ 47 }), 2, 1.0), first, seedRecord (setOf ({ 60 }), 4, 3.0) });

    // Filling the table with 9 makes it visible which cells the call clears and which it leaves
    // alone.
    for (auto& row : pitchTable)
        std::fill (std::begin (row), std::end (row), 9.0f);

    EXPECT_EQ (best(), setOf ({ 40, 52 })) << "the earliest of equal scores";
    EXPECT_EQ (ages[40 - 28], 12);
    EXPECT_EQ (ages[47 - 28], 0);
    EXPECT_EQ (pitchTable[40][0], 0.0f);
    EXPECT_EQ (pitchTable[40][1], 1.0f);
    EXPECT_EQ (pitchTable[40][11], 11.0f);
    EXPECT_EQ (pitchTable[52][3], 22.0f);
    EXPECT_EQ (pitchTable[60][5], 0.0f) << "rows 28..91 are cleared";
    EXPECT_EQ (pitchTable[27][5], 9.0f) << "rows below 28 are left alone";
}

//==============================================================================
TEST_F (SearchTest, ASingleNoteGlidingOneSemitoneKeepsItsAge)
{
    // The single note 45 is 7 frames old. If 46 is taken as the same note gliding, its age goes on
    // to 8; a note found anew would start again at 1.
    seedWith ({ seedRecord (0, 0, 0.5), seedRecord (setOf ({ 45 }), 7, 2.0) });
    analyse ({ 46.0 });
    // The case is only meaningful if the tone leads the candidate list, so this is checked before
    // the search.
    ASSERT_EQ (workspace->sortedCandidates.front().pitch, 46);
    search();

    const auto* glided = recordWith (setOf ({ 46 }));
    ASSERT_NE (glided, nullptr);
    EXPECT_EQ (glided->ageOf (46), 8);
    EXPECT_EQ (glided->ageOf (45), 0);
    EXPECT_EQ (best(), setOf ({ 46 }));
}

TEST_F (SearchTest, OnlyANeighbourOfASingleNoteIsTriedWithoutAttackStrength)
{
    // A tone at 46 that is neither the frame's best pitch nor its first candidate.
    auto prepare = [this] (int seedPitch) {
        // The list is seeded afresh for each part, because a search replaces the records it
        // started from.
        seedWith ({ seedRecord (setOf ({ seedPitch }), 30, 2.0) });
        analyse ({ 46.0 });
        // Together with the swap below, this takes away both marks that would single out 46,
        // leaving only its distance from the seed pitch to count.
        workspace->firstPlausiblePitch = 0;
        auto& list = workspace->sortedCandidates;
        // A fatal assertion inside a lambda returns from the lambda alone; the test body would
        // still go on to its search.
        ASSERT_GE (list.size(), 2u);
        std::swap (list[0], list[1]);
        ASSERT_NE (list.front().pitch, 46);
    };

    // 45 is one semitone from the tone at 46, while the 40 used below is six away.
    prepare (45);
    search (0.0f);
    EXPECT_NE (recordWith (setOf ({ 46 })), nullptr) << "the adjacent candidate replaces the seed pitch";

    prepare (40);
    search (0.0f);
    // Looks through every record, since 46 could have entered beside 40 as well as on its own.
    for (const auto& record : filter.hypotheses)
        EXPECT_FALSE (PitchSet::contains (record.pitchSet, 46)) << "no attack: nothing new beside 40";

    prepare (40);
    search (1.0f);
    EXPECT_NE (recordWith (setOf ({ 46 })), nullptr) << "with an attack the candidate comes in";
}

TEST_F (SearchTest, ASetTheTuningCannotPlayIsNeverGrown)
{
    // Six strings 40 45 50 55 59 64: two pitches below 45 cannot both sound, and fretted pitches
    // may span at most 28 semitones.
    struct Case
    {
        int held;
        int added;
        bool playable;
    };
    // 41 and 44 both need the lowest string, so they cannot sound together. 46 and 72 span 26
    // semitones and pass, 46 and 75 span 29 and fail. The last two cases swap the held and the
    // added pitch, as the rule must not depend on which came first.
    const Case cases[] = {
        { 48, 57, true }, { 41, 44, false }, { 46, 72, true }, { 46, 75, false }, { 72, 46, true }, { 75, 46, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.held) + " and " + std::to_string (c.added));
        // A ringing note whose model still holds more than the frame shows.
        auto held = seedRecord (setOf ({ c.held }), 30, 2.0);
        held.voices[0].fill (1000.0f);
        seedWith ({ seedRecord (0, 0, 0.5), held });
        analyse ({ (double) c.held, (double) c.added });

        // The added pitch is the only accepted candidate, so no other accepted pitch can account
        // for the outcome.
        const std::vector<SalienceCandidate> candidates { { 1.0f, c.added } };
        filter.searchHypotheses (*workspace, workspace->sortedCandidates, candidates, { prior, gate, 1.0f, 6 });

        EXPECT_EQ (recordWith (setOf ({ c.held, c.added })) != nullptr, c.playable);
        ASSERT_NE (recordWith (setOf ({ c.added })), nullptr) << "the pitch alone is always tried";
    }
}

TEST (SearchOfTheBass, ASeedYoungerThanTwentyOneFramesGetsNoSecondPitch)
{
    TemporalTracking tracking;
    NonRealTimeFilter filter (tracking, Settings::forBass());
    auto workspace = std::make_unique<SalienceWorkspace>();
    float prior[WS::numPitches], gate[WS::numPitches];
    std::fill (std::begin (prior), std::end (prior), 1.0f);
    std::fill (std::begin (gate), std::end (gate), 1.0f);

    const auto spectrum = fixtures::toneSpectrum ({ 48.0, 57.0 }, 44100);
    // Stays 0 until a set of two pitches appears, which also ends the loop. If none appears in 30
    // frames, the 0 fails the check at the end.
    int firstPairFrame = 0;

    for (int frame = 1; frame <= 30 && firstPairFrame == 0; ++frame)
    {
        resetSalienceWorkspace (*workspace);
        computeHarmonicSalience (*workspace, RecognitionMode::guitar, spectrum.data(), 44100, 8, 1.0f);
        std::copy (std::begin (prior), std::end (prior), workspace->pitchFactor);
        filter.searchHypotheses (*workspace, workspace->sortedCandidates, workspace->acceptedCandidates,
                                 { prior, gate, 1.0f, 2 });

        for (const auto& record : filter.hypotheses)
            if (PitchSet::size (record.pitchSet) >= 2)
                firstPairFrame = frame;
    }

    // The pitch has age 1 after frame 1 and age 21 after frame 21, so frame 22 is the first that
    // starts from a seed of 21 frames.
    EXPECT_EQ (firstPairFrame, 22) << "a single pitch found in frame 1 is 21 frames old in frame 22";
}

//==============================================================================
/** A hand-built frame: pitches 40 and 47 with three harmonics each in regions of 8 bins. */
class BalanceTest : public ::testing::Test
{
protected:
    BalanceTest()
        : filter (tracking, Settings::forBass())
    {
        // The six harmonic bins lie at least 40 bins apart, so no two of them share a region of 8
        // bins.
        workspace = fixtures::workspaceWithEvenRegions (8);
        fixtures::setHarmonicBins (*workspace, 40, { 100, 200, 300 });
        fixtures::setHarmonicBins (*workspace, 47, { 140, 260, 380 });
        for (const int bin : { 100, 200, 300, 140, 260, 380 })
            workspace->sharpenedSpectrum[bin] = 1.0f;
        for (const int pitch : { 40, 47 })
        {
            workspace->rawHarmonicSum[pitch] = 1.0f;
            for (int h = 1; h <= 3; ++h)
                workspace->limitedLevels[pitch][h] = 1.0f;
        }
        // The sum of the six peaks of 1 written above.
        workspace->peakEnergy = 6.0f;
        std::fill (std::begin (gate), std::end (gate), 1.0f);
    }

    void searchWithSecondVoiceAt (float level)
    {
        for (const int bin : { 100, 200, 300 })
            workspace->rootSpectrum[bin] = 10.0f;
        for (const int bin : { 140, 260, 380 })
            workspace->rootSpectrum[bin] = level;

        // The pair is the only seed and both candidate lists are empty, so nothing can be added
        // and whatever is stored comes from {40, 47} or is the empty set.
        filter.hypotheses.count = 1;
        filter.hypotheses.records[0] = seedRecord (setOf ({ 40, 47 }), 30, 1.0);
        // The gate array serves as the prior too, so a test that lowers gate[47] lowers both
        // inputs for that pitch.
        filter.searchHypotheses (*workspace, {}, {}, { gate, gate, 1.0f, 2 });
    }

    TemporalTracking tracking;
    NonRealTimeFilter filter;
    std::unique_ptr<SalienceWorkspace> workspace;
    float gate[WS::numPitches] {};
};

TEST_F (BalanceTest, ASetWhoseStrongestVoiceExceedsSixTimesItsWeakestIsStoredWithoutTheWeakest)
{
    // The second voice's bins stand at 0.1 against 10, a ratio of 100 and far beyond the limit of
    // 6.
    searchWithSecondVoiceAt (0.1f);
    EXPECT_EQ (filter.hypotheses.findSet (setOf ({ 40, 47 })), nullptr);
    const auto* kept = filter.hypotheses.findSet (setOf ({ 40 }));
    ASSERT_NE (kept, nullptr);
    // The reduced set still names the full pair it came from, and 40 keeps ageing from 30 to 31 as
    // if nothing had been removed.
    EXPECT_EQ (kept->previousSet, setOf ({ 40, 47 }));
    EXPECT_EQ (kept->ageOf (40), 31);
    EXPECT_EQ (filter.hypotheses.count, 2) << "the empty set and {40}";
}

TEST_F (BalanceTest, ABalancedSetIsStoredWhole)
{
    // 5 against 10 is a ratio of 2, well within the limit.
    searchWithSecondVoiceAt (5.0f);
    const auto* kept = filter.hypotheses.findSet (setOf ({ 40, 47 }));
    ASSERT_NE (kept, nullptr);
    EXPECT_GT (kept->score, 0.5);
    EXPECT_EQ (filter.hypotheses.findSet (setOf ({ 40 })), nullptr);
}

TEST_F (BalanceTest, PitchesThatAreNoPeaksAreDropped)
{
    gate[47] = 0.2f;
    // At level 5 the pair passes the balance rule, as the test before shows, so only the gate can
    // be the reason that 47 goes.
    searchWithSecondVoiceAt (5.0f);
    EXPECT_NE (filter.hypotheses.findSet (setOf ({ 40 })), nullptr) << "a falling pitch leaves the set";
    EXPECT_EQ (filter.hypotheses.findSet (setOf ({ 40, 47 })), nullptr);

    // The gate is restored first so that the second half tests the neighbour rule alone.
    gate[47] = 1.0f;
    workspace->rawHarmonicSum[46] = 1.3f; // 47 is more than 1.2 times weaker than its neighbour
    searchWithSecondVoiceAt (5.0f);
    EXPECT_NE (filter.hypotheses.findSet (setOf ({ 40 })), nullptr);
    EXPECT_EQ (filter.hypotheses.findSet (setOf ({ 40, 47 })), nullptr);
}

//==============================================================================
/** Writes a pitch's history into rings 0 and 1, oldest value first, newest last. */
void writeHistory (TemporalTracking& tracking, int pitch, std::initializer_list<float> oldestFirst)
{
    // Each value becomes one frame pushed to both rings, which keeps them aligned in time. Later
    // calls append to the history, and the other pitches stay level at 1. The pitch must lie in
    // the rings' range, as the index is not checked.
    for (const float v : oldestFirst)
    {
        float frame[PitchHistoryRing::numPitches] {};
        std::fill (std::begin (frame), std::end (frame), 1.0f);
        frame[pitch - 28] = v;
        tracking.rings[0].push (frame);
        tracking.rings[1].push (frame);
    }
}

TEST (OnsetTest, ARiseOfTheLastFourteenFramesCounts)
{
    struct Case
    {
        int flatFramesAfterRise;
        bool onset;
    };
    for (const auto c : { Case { 0, true }, Case { 5, true }, Case { 13, true }, Case { 14, false } })
    {
        TemporalTracking tracking;
        writeHistory (tracking, 50, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
        // Three steps of 5 % each: 1.05, 1.05 squared and 1.05 cubed.
        writeHistory (tracking, 50, { 1.05f, 1.1025f, 1.157625f });
        // Each level frame pushes the end of the rise back by one lag. Lags 0 to 13 are the
        // fourteen that count; at 14 the rise is still found by isRisingAtLag but is too old for
        // hasRecentOnset.
        for (int i = 0; i < c.flatFramesAfterRise; ++i)
            writeHistory (tracking, 50, { 1.157625f });

        EXPECT_EQ (hasRecentOnset (tracking, 50), c.onset) << c.flatFramesAfterRise;
        EXPECT_TRUE (isRisingAtLag (tracking, 50, c.flatFramesAfterRise));
    }
}

TEST (OnsetTest, EveryStepMustRiseInBothRings)
{
    TemporalTracking tracking;
    writeHistory (tracking, 50, { 1.0f, 1.0f, 1.05f, 1.1025f, 1.157625f });
    EXPECT_TRUE (isRisingAtLag (tracking, 50, 0));

    float frame[PitchHistoryRing::numPitches] {};
    std::fill (std::begin (frame), std::end (frame), 1.0f);
    frame[50 - 28] = 1.2f;
    // Ring 1 rises again, from 1.157625 to 1.2, while ring 0 repeats its last value. One ring
    // standing still is enough to deny the rise.
    tracking.rings[1].push (frame);
    frame[50 - 28] = 1.157625f;
    tracking.rings[0].push (frame); // ring 0 holds still
    EXPECT_FALSE (isRisingAtLag (tracking, 50, 0));
    // 27 and 92 lie just outside the pitches 28 to 91 and are answered with false.
    EXPECT_FALSE (isRisingAtLag (tracking, 27, 0));
    EXPECT_FALSE (hasRecentOnset (tracking, 92));
}

//==============================================================================
TEST_F (SearchTest, ARingingPitchWithAFreshOnsetCompetesAsStruckAgain)
{
    auto restrikeAge = [this] (bool onset) {
        // Assigned in place, so the filter keeps working with the same object and the second run
        // does not see the first run's history.
        tracking = {};
        writeHistory (tracking, 48, { 1.0f, 1.0f, 1.0f, 1.0f });
        if (onset)
            writeHistory (tracking, 48, { 1.5f, 2.25f, 3.375f });

        // A note that has faded in the model but sounds loud in the spectrum.
        auto ringing = seedRecord (setOf ({ 48 }), 10, 2.0);
        for (auto& amplitude : ringing.voices[0])
            amplitude = 0.001f;
        // The ringing note competes with the empty set, from which 48 can be found as a new note.
        seedWith ({ seedRecord (0, 0, 1.0), ringing });

        analyse ({ 48.0 });
        search();
        const auto* record = recordWith (setOf ({ 48 }));
        // -1 stands for a missing record, so that failure cannot be mistaken for an age.
        return record == nullptr ? -1 : (int) record->ageOf (48);
    };

    EXPECT_EQ (restrikeAge (false), 11) << "without an onset the note rings on";
    EXPECT_EQ (restrikeAge (true), 3) << "struck again";
}

TEST_F (SearchTest, SearchingAllocatesNothing)
{
    // One search runs before the guarded one, so the guarded search starts from grown records and
    // not from the lone empty set. The analysis stays outside the guard because only the search
    // and the choice of the best set are under test.
    analyse ({ 48.0, 57.0 });
    search();
    analyse ({ 48.0, 57.0 });
    EXPECT_NO_HEAP_TRAFFIC (search());
    EXPECT_NO_HEAP_TRAFFIC (best());
}
} // namespace
