// The monophonic recogniser's search: its ring of 100 frame lists that starts with one empty
// hypothesis each, and one expansion of the previous frame's best hypothesis: the record it
// makes, at most six a frame, one record per set, a pitch far weaker than the rest dropped, and a
// pitch counted as struck anew.

#include "recognition/MonophonicFilter.h"

#include "support/PitchSetFixtures.h"
#include "support/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using fixtures::setOf;

/** A workspace of five-bin regions with two harmonic series: pitch 45 on bins 20, 40 .. 220 at
    level 1 and pitch 52 on bins 30, 60 .. 330 at `level52` where it does not meet pitch 45. */
std::unique_ptr<SalienceWorkspace> twoSeries (float level52)
{
    auto ws = fixtures::workspaceWithEvenRegions (5);
    fixtures::setHarmonicSeries (*ws, 45, 20.0f);
    fixtures::setHarmonicSeries (*ws, 52, 30.0f);
    for (int h = 1; h <= 11; ++h)
    {
        ws->rootSpectrum[30 * h] = ws->sharpenedSpectrum[30 * h] = level52;
        ws->rootSpectrum[20 * h] = ws->sharpenedSpectrum[20 * h] = 1.0f;
        ws->limitedLevels[45][h] = ws->limitedLevels[52][h] = 1.0f;
    }
    ws->peakEnergy = 10.0f;
    return ws;
}

PitchSetHypothesis emptySeed()
{
    PitchSetHypothesis seed;
    seed.score = 1.0;
    return seed;
}
} // namespace

TEST (MonophonicFilter, TheRingStartsWithTheEmptySetAndEmptiesEachNewFrame)
{
    auto filter = std::make_unique<MonophonicFilter>();
    ASSERT_EQ (filter->current().count, 1);
    EXPECT_EQ (filter->currentBest().pitchSet, 0u);
    EXPECT_EQ (filter->currentBest().score, 1.0);

    for (int frame = 0; frame < MonophonicFilter::numSlots; ++frame)
    {
        auto& next = filter->advance();
        EXPECT_EQ (next.count, 0) << "a new frame's list starts empty";
        EXPECT_EQ (&filter->current(), &next);
    }
}

TEST (MonophonicFilter, AnExpansionMakesOneRecordThatScoresWhatItExplains)
{
    auto filter = std::make_unique<MonophonicFilter>();
    const auto ws = twoSeries (0.0f);
    const auto seed = emptySeed();

    MonophonicFilter::List list;
    const auto* record = filter->expand ({ list, 7, 0, seed, *ws, true }, setOf ({ 45 }), 0);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (list.count, 1);
    EXPECT_EQ (record->frame, 7);
    EXPECT_EQ (record->previousSet, 0u);
    EXPECT_EQ (record->pitchSet, setOf ({ 45 }));
    EXPECT_EQ (record->ageOf (45), 1);
    EXPECT_FLOAT_EQ (record->voices[0][0], 1.0f) << "the observed harmonics, nothing carried";

    // Each harmonic in a band of its own explains the smaller of its model and the spectrum (1):
    // the seed's score plus the model's sum over the peak energy.
    float modelSum = 0.0f;
    for (const float amplitude : record->voices[0])
        modelSum += amplitude;
    EXPECT_GT (modelSum, 10.0f);
    EXPECT_NEAR (record->score, 1.0 + modelSum / 10.0, 1.0e-5);

    // The same set again scores the same: the first record stays.
    EXPECT_EQ (filter->expand ({ list, 8, 0, seed, *ws, true }, setOf ({ 45 }), 0), nullptr);
    EXPECT_EQ (list.count, 1);
    EXPECT_EQ (list.records[0].frame, 7);

    // Struck anew, a pitch's age is 3.
    const auto* restruck = filter->expand ({ list, 9, 0, seed, *ws, true }, setOf ({ 52 }), 52);
    ASSERT_NE (restruck, nullptr);
    EXPECT_EQ (restruck->ageOf (52), 3);
}

TEST (MonophonicFilter, AtMostSixRecordsAFrame)
{
    auto filter = std::make_unique<MonophonicFilter>();
    const auto ws = twoSeries (1.0f);
    const auto seed = emptySeed();

    MonophonicFilter::List list;
    for (int pitch = 40; pitch < 47; ++pitch)
        filter->expand ({ list, 1, 0, seed, *ws, true }, setOf ({ pitch }), 0);
    EXPECT_EQ (list.count, MonophonicFilter::maxHypotheses);
    EXPECT_EQ (list.findSet (setOf ({ 46 })), nullptr) << "the seventh is lost";
}

TEST (MonophonicFilter, APitchFarWeakerThanTheOthersIsDropped)
{
    struct Case
    {
        float level52;
        uint64_t kept;
    };
    const Case cases[] = { { 1.0f, setOf ({ 45, 52 }) }, { 0.05f, setOf ({ 45 }) } };

    for (const auto& c : cases)
    {
        auto filter = std::make_unique<MonophonicFilter>();
        const auto ws = twoSeries (c.level52);
        MonophonicFilter::List list;
        const auto* record = filter->expand ({ list, 1, 0, emptySeed(), *ws, true }, setOf ({ 45, 52 }), 0);
        ASSERT_NE (record, nullptr) << c.level52;
        EXPECT_EQ (record->pitchSet, c.kept) << c.level52;
        EXPECT_EQ (list.count, 1) << c.level52;
    }
}
