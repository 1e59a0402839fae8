// Hypothesis records and lists: ages carried from a seed, the fixed-capacity lists and their
// one-record-per-set rule, the bass recogniser's flat list with its per-pitch score cache, the
// tuning's playability test and the merging of voice models.

#include "recognition/PitchSetHypothesis.h"

#include "analysis/PitchSetScoring.h"
#include "model/PitchSet.h"
#include "support/AllocationGuard.h"
#include "support/PitchSetFixtures.h"
#include "support/SyntheticSpectra.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace
{
using fixtures::setOf;

// Pitches must be 28 or higher, as age slots count up from pitch 28: pitch 45 lands in slot 17.
// Ages are narrowed to eight bits, so 255 is the largest that fits. An age may be given for a
// pitch outside the set, which the age test relies on.
PitchSetHypothesis recordOf (uint64_t set, double score, std::initializer_list<std::pair<int, int>> ages = {})
{
    PitchSetHypothesis record;
    record.pitchSet = set;
    record.score = score;
    for (const auto& [pitch, age] : ages)
        record.age[(size_t) (pitch - 28)] = (uint8_t) age;
    return record;
}

/** Builds a record in the list's free slot and offers it to the list. */
template <int Capacity>
PitchSetHypothesis* offer (HypothesisArray<Capacity>& list, const PitchSetHypothesis& record)
{
    auto* slot = list.claimSlot();
    // A full list and a rejected duplicate both come back as null, so a test that must tell them
    // apart also looks at the list's count.
    if (slot == nullptr)
        return nullptr;
    *slot = record;
    // The pointer returned need not be the claimed slot: when a stronger record replaces an
    // earlier one of the same set, it is the earlier one's place.
    return list.keepUnique (*slot);
}

//==============================================================================
TEST (PitchSetPlayable, EdgeCasesOnTheGuitar)
{
    const auto guitar = Tuning::guitar();
    struct Case
    {
        std::initializer_list<int> pitches;
        bool playable;
        const char* why;
    };
    // The widest fretted span allowed is the distance between the outer open strings plus 4, here
    // 24 + 4 = 28, so 41 to 69 passes and 41 to 70 fails by one. Open pitches are left out of the
    // span. The crowding cases fail because pitches below a string must share the strings beneath
    // it: 40 and 42 both lie under 45, leaving one string for two notes.
    const Case cases[] = {
        { {}, true, "the empty set" },
        { { 28 }, false, "below the lowest string" },
        { { 40, 42 }, false, "two pitches below the second string" },
        { { 40, 45, 48 }, false, "three pitches crowded below the third string" },
        { { 40, 45, 50 }, true, "all open strings" },
        { { 41, 70 }, false, "fretted span 29" },
        { { 41, 69 }, true, "fretted span 28" },
        { { 40, 69 }, true, "an open string and one fretted pitch" },
        { { 64 }, true, "a single pitch" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isPitchSetPlayable (guitar, setOf (c.pitches)), c.playable) << c.why;
}

TEST (PitchSetPlayable, OnlyTheBassFilterStringsCountAsOpen)
{
    const auto bass = Tuning::bassAnalysis(); // four strings 40 45 50 55, then 59 64 69 unused
    struct Case
    {
        std::initializer_list<int> pitches;
        bool playable;
    };
    // Four strings give 55 - 40 + 4 = 19 as the limit. Were 59 and 64 taken as open, the fourth
    // case would have 41 as its one fretted pitch and would pass.
    const Case cases[] = {
        { { 41, 60 }, true },      // span 19
        { { 41, 61 }, false },     // span 20
        { { 40, 64 }, true },      // 40 is open
        { { 41, 59, 64 }, false }, // 59 and 64 are fretted here: span 23
        { { 46, 59, 64 }, true },  // span 18
    };

    // The failure message reads the first pitch, so a case added here needs at least one.
    for (const auto& c : cases)
        EXPECT_EQ (isPitchSetPlayable (bass, setOf (c.pitches)), c.playable) << *c.pitches.begin();
}

TEST (PitchSetPlayable, AStringCountBeyondTheRecordReadsOnlyItsSevenPitches)
{
    Tuning tuning = Tuning::guitar();
    tuning.stringCount = 200;
    EXPECT_EQ (tuning.numStrings(), 7);
    EXPECT_TRUE (isPitchSetPlayable (tuning, setOf ({ 41, 69 }))); // 69 is the seventh open string
    // This passes only if the seventh string sets the range, 69 - 40 + 4 = 33; with six strings
    // the limit would be 28.
    EXPECT_TRUE (isPitchSetPlayable (tuning, setOf ({ 41, 74 }))); // span 33: range 29 + 4
    EXPECT_FALSE (isPitchSetPlayable (tuning, setOf ({ 41, 75 })));
}

//==============================================================================
TEST (HypothesisAges, CarriedFromTheSeed)
{
    // Each seed age covers one rule: 5 simply grows, 255 would wrap to 0 if incremented in eight
    // bits, and 60 has an age but is missing from the new set, so it must not be carried over.
    const auto seed = recordOf (setOf ({ 40, 47 }), 1.0, { { 40, 5 }, { 47, 255 }, { 60, 9 } });
    PitchSetHypothesis record;
    // A leftover voice value shows that initialising clears a reused record instead of relying on
    // a fresh one.
    record.voices[2][4] = 3.0f;

    initHypothesis (record, 17, seed.pitchSet, setOf ({ 40, 47, 52 }), &seed.age);
    EXPECT_EQ (record.frame, 17);
    EXPECT_EQ (record.previousSet, seed.pitchSet);
    EXPECT_EQ (record.pitchSet, setOf ({ 40, 47, 52 }));
    EXPECT_EQ (record.score, 0.0);
    EXPECT_EQ (record.ageOf (40), 6);
    EXPECT_EQ (record.ageOf (47), 255) << "saturates";
    EXPECT_EQ (record.ageOf (52), 1) << "a new pitch";
    EXPECT_EQ (record.ageOf (60), 0) << "not in the set";
    EXPECT_EQ (record.voices[2][4], 0.0f);

    // The same record is used again, so the age of 6 from the first call must be overwritten.
    // Without seed ages a pitch gets 0, not the 1 given to a new pitch.
    initHypothesis (record, 3, seed.pitchSet, setOf ({ 40 }), nullptr);
    EXPECT_EQ (record.ageOf (40), 0) << "no seed ages";
}

TEST (HypothesisAges, ASingleNoteMovingOneSemitoneKeepsItsAge)
{
    const auto seed = recordOf (setOf ({ 45 }), 1.0, { { 45, 7 } });
    struct Case
    {
        int to;
        int age;
    };
    // From 45 at age 7, a step to 46 or 44 continues as 8, while two semitones to 47 starts again
    // at 1.
    for (const auto c : { Case { 46, 8 }, Case { 44, 8 }, Case { 47, 1 }, Case { 45, 8 } })
    {
        PitchSetHypothesis record;
        initHypothesis (record, 0, seed.pitchSet, setOf ({ c.to }), &seed.age);
        EXPECT_EQ (record.ageOf (c.to), c.age) << c.to;
        // After a move the age belongs to the new pitch and the old one must read 0; when the note
        // stays at 45 there is no old pitch to check.
        if (c.to != 45)
            EXPECT_EQ (record.ageOf (45), 0);
    }
}

//==============================================================================
TEST (HypothesisArray, TheRecordAfterTheCapacityIsLostEvenWhenItScoresBest)
{
    HypothesisArray<25> list;
    // The sets are the distinct pitches 40 to 64, so no two records merge and each must land at
    // its own index.
    for (int i = 0; i < 25; ++i)
        ASSERT_EQ (offer (list, recordOf (setOf ({ 40 + i }), 1.0)), &list.records[(size_t) i]);

    EXPECT_TRUE (list.isFull());
    EXPECT_EQ (list.claimSlot(), nullptr);

    // This record lives outside the list because no slot is left to build it in. Pitch 70 is not
    // among those kept, so the refusal comes from capacity and not from the one-record-per-set
    // rule.
    PitchSetHypothesis strongest = recordOf (setOf ({ 70 }), 100.0);
    EXPECT_EQ (list.keepUnique (strongest), nullptr);
    EXPECT_EQ (list.count, 25);
    EXPECT_EQ (list.findSet (setOf ({ 70 })), nullptr);
}

TEST (HypothesisArray, ASameSetReplacesTheKeptRecordOnlyWithAStrictlyHigherScore)
{
    HypothesisArray<25> list;
    // The frame number marks which offer survived, since two offers with equal set and score would
    // otherwise look the same.
    auto keep = [&list] (uint64_t set, double score, int frame) {
        auto record = recordOf (set, score);
        record.frame = frame;
        return offer (list, record);
    };

    keep (setOf ({ 40 }), 1.0, 1);
    keep (setOf ({ 52 }), 2.0, 2);
    EXPECT_EQ (keep (setOf ({ 40 }), 1.0, 3), nullptr) << "equal score";
    EXPECT_EQ (list.count, 2);
    EXPECT_EQ (list.records[0].frame, 1);

    // The stronger record takes over the old position instead of being appended, so the order of
    // the list is unchanged.
    EXPECT_EQ (keep (setOf ({ 40 }), 1.5, 4), &list.records[0]);
    EXPECT_EQ (list.count, 2);
    EXPECT_EQ (list.records[0].frame, 4);
    EXPECT_EQ (list.records[0].score, 1.5);
}

TEST (HypothesisArray, BestIsTheEarliestOfTheHighestScores)
{
    HypothesisArray<25> list;
    EXPECT_EQ (list.findBest(), nullptr);

    // The scores run 1, 3, 3, 2, so indices 1 and 2 tie and the earlier must win. The empty set is
    // kept like any other set.
    for (const auto& record : { recordOf (setOf ({ 40 }), 1.0), recordOf (setOf ({ 47 }), 3.0),
                                recordOf (setOf ({ 52 }), 3.0), recordOf (0, 2.0) })
        offer (list, record);

    ASSERT_EQ (list.count, 4);
    EXPECT_EQ (list.findBest(), &list.records[1]);
}

//==============================================================================
class BassListTest : public ::testing::Test
{
protected:
    // The workspace is reset before the salience is computed into it. Member initialisers run
    // before this body, so the pointer is already valid here.
    BassListTest()
    {
        resetSalienceWorkspace (*workspace);
        const auto spectrum = fixtures::toneSpectrum ({ 45.0, 57.0 }, 44100);
        computeHarmonicSalience (*workspace, RecognitionMode::bass, spectrum.data(), 44100, 10, 1.0f);
    }

    std::unique_ptr<SalienceWorkspace> workspace = std::make_unique<SalienceWorkspace>();
    HypothesisList list;
    PitchSetHypothesis seed = recordOf (setOf ({ 45 }), 2.0, { { 45, 4 } });
};

TEST_F (BassListTest, ASinglePitchScoresItsExplainedEnergyOncePerFrame)
{
    addHypothesis (list, 9, seed.pitchSet, setOf ({ 45 }), seed, *workspace);
    ASSERT_EQ (list.count, 1);
    const auto& first = list.records[0];
    EXPECT_EQ (first.frame, 9);
    EXPECT_EQ (first.ageOf (45), 5);

    float levels[12], profile[12];
    computeHarmonicProfile (*workspace, 45, levels, profile);
    // Profiles hold harmonic h at index h, with entry 0 unused, while a voice holds it at h - 1.
    for (int h = 1; h <= 11; ++h)
        EXPECT_EQ (first.voices[0][(size_t) (h - 1)], profile[h]) << h;

    const float cached = list.scoreCache[45];
    EXPECT_GT (cached, 0.0f);
    EXPECT_DOUBLE_EQ (first.score, 2.0 + (double) cached);

    // A second record of the pitch reuses the cached score and keeps a zero voice.
    addHypothesis (list, 9, 0, setOf ({ 45 }), recordOf (0, 0.5), *workspace);
    // Unlike HypothesisArray, this list does not merge equal sets: the second record of pitch 45
    // is appended at index 1.
    const auto& second = list.records[1];
    EXPECT_DOUBLE_EQ (second.score, 0.5 + (double) cached);
    for (const float v : second.voices[0])
        EXPECT_EQ (v, 0.0f);

    // Sets of any other size add nothing.
    addHypothesis (list, 9, seed.pitchSet, 0, seed, *workspace);
    addHypothesis (list, 9, seed.pitchSet, setOf ({ 45, 57 }), seed, *workspace);
    // The records are still appended, carrying just the seed's score of 2.0.
    EXPECT_EQ (list.records[2].score, 2.0);
    EXPECT_EQ (list.records[3].score, 2.0);

    list.clear();
    EXPECT_EQ (list.count, 0);
    // The cached score belongs to one frame's spectrum; if it outlived the records, it would be
    // added to those of a later frame.
    EXPECT_EQ (list.scoreCache[45], 0.0f);
}

TEST_F (BassListTest, NearlySilentFramesAddNothing)
{
    // Only the peak is lowered, after the salience was computed, so the tone's data is still there
    // and the energy threshold alone decides.
    workspace->peakEnergy = 0.000005f;
    addHypothesis (list, 0, 0, setOf ({ 45 }), seed, *workspace);
    EXPECT_EQ (list.records[0].score, 2.0);
}

TEST_F (BassListTest, The151stRecordIsDroppedWithoutAllocating)
{
    // Pitches cycle through 28 to 91 and repeat from the 65th record on, which is fine as repeats
    // are kept. The frame number equals the index.
    for (int i = 0; i < 150; ++i)
        addHypothesis (list, i, 0, setOf ({ 28 + i % 64 }), seed, *workspace);
    ASSERT_EQ (list.count, 150);

    EXPECT_NO_HEAP_TRAFFIC (addHypothesis (list, 150, 0, setOf ({ 45 }), seed, *workspace));
    EXPECT_EQ (list.count, 150);
    // Frame 149 in the last place shows that the extra record was dropped and did not overwrite
    // it.
    EXPECT_EQ (list.records[149].frame, 149);
}

//==============================================================================
TEST (VoiceModels, AttackRaisesAndDecayLowersTowardsTheSeedsVoiceOfThePitch)
{
    auto seed = recordOf (setOf ({ 40, 52 }), 1.0);
    for (int h = 0; h < 11; ++h)
    {
        // The first voice differs from the second so that picking the wrong one shows up: the
        // attack merge would leave 3 at 3 instead of raising it to 5.
        seed.voices[0][(size_t) h] = 1.0f;
        seed.voices[1][(size_t) h] = 5.0f; // pitch 52 is the second voice
    }

    // The harmonics alternate between 3 and 7, either side of the seed's 5, so both merges meet a
    // value to change and one to leave: attack turns 3 into 5 and keeps 7, decay turns 7 into 5
    // and keeps 3.
    HarmonicRow row { 9.0f, 3.0f, 7.0f, 3.0f, 7.0f, 3.0f, 7.0f, 3.0f, 7.0f, 3.0f, 7.0f, 3.0f };
    HarmonicRow attack, decay, untouched;
    std::copy (std::begin (row), std::end (row), attack);
    std::copy (std::begin (row), std::end (row), decay);
    std::copy (std::begin (row), std::end (row), untouched);

    mergeAttackModel (seed, 52, attack);
    mergeDecayModel (seed, 52, decay);
    // Pitch 47 is not in the seed's set, so there is no voice to merge with and the row must stay
    // as it was.
    mergeAttackModel (seed, 47, untouched);

    EXPECT_EQ (attack[0], 9.0f) << "entry 0 is not a harmonic";
    EXPECT_EQ (decay[0], 9.0f);
    for (int h = 1; h <= 11; ++h)
    {
        EXPECT_EQ (attack[h], std::max (row[h], 5.0f)) << h;
        EXPECT_EQ (decay[h], std::min (row[h], 5.0f)) << h;
        EXPECT_EQ (untouched[h], row[h]) << h;
    }
}
} // namespace
