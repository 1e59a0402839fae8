// Behaviour of the note record: creation, history rings, level updates, velocity rounding.

#include "model/TrackedNote.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TrackedNote, CreationPrimesSixteenHistoryEntries)
{
    const auto note = TrackedNote::create (3, 40, 90.0f);

    EXPECT_EQ (note.frames, 1);
    EXPECT_EQ (note.channel, 3);
    EXPECT_EQ (note.pitch, 40);
    EXPECT_FLOAT_EQ (note.meanPitch, 40.0f);
    EXPECT_EQ (note.bent, 0);
    EXPECT_EQ (note.voiceRenderer, nullptr);

    for (const auto* history : { &note.pitchHistory, &note.levelHistory, &note.scoreHistory })
    {
        EXPECT_EQ (history->index, 16);
        EXPECT_EQ (history->values[0], 0.0f);
        for (int i = 17; i < 20; ++i)
            EXPECT_EQ (history->values[(size_t) i], 0.0f);
    }

    for (int i = 1; i <= 16; ++i)
    {
        EXPECT_EQ (note.pitchHistory.values[(size_t) i], 40.0f);
        EXPECT_EQ (note.levelHistory.values[(size_t) i], 90.0f);
    }
    EXPECT_EQ (note.pitchHistory.latest(), 40.0f);
}

TEST (TrackedNote, TwentyPushesOverwriteEveryEntryAndReturnToTheSameIndex)
{
    auto note = TrackedNote::create (1, 50, 64.0f);

    for (int i = 0; i < 20; ++i)
        note.updateLevel (50.0f + (float) i * 0.01f, (float) i);

    EXPECT_EQ (note.pitchHistory.index, 16);
    EXPECT_EQ (note.levelHistory.index, 16);
    EXPECT_EQ (note.frames, 21);
    EXPECT_FLOAT_EQ (note.levelHistory.latest(), 19.0f);
    EXPECT_FLOAT_EQ (note.levelHistory.back (19), 0.0f);
    for (int k = 0; k < 20; ++k)
        EXPECT_FLOAT_EQ (note.levelHistory.back (k), (float) (19 - k)) << "k = " << k;
}

TEST (TrackedNote, VelocityRoundsAndClamps)
{
    const struct
    {
        float level;
        int velocity;
    } cases[] = {
        { 0.4f, 1 },      { 0.0f, 1 },     { -5.0f, 1 },    { 63.49f, 63 },        { 63.5f, 64 },     { 126.5f, 127 },
        { 126.49f, 126 }, { 127.6f, 127 }, { 200.0f, 127 }, { std::nanf (""), 1 }, { INFINITY, 127 }, { -INFINITY, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (levelToVelocity (c.level), c.velocity) << "level " << c.level;
}

TEST (TrackedNote, MeanPitchFollowsTheFirstFiftyMilliseconds)
{
    // 10 ms frames: the mean covers the newest 5 entries while the note is at most 5 frames old.
    auto note = TrackedNote::create (1, 40, 100.0f);
    note.updateLevel (41.0f, 100.0f, 10.0f);

    EXPECT_NEAR (note.meanPitch, (40.0f * 4 + 41.0f) / 5.0f, 1e-5f);
    EXPECT_EQ (note.frames, 2);

    for (int i = 0; i < 10; ++i)
        note.updateLevel (45.0f, 100.0f, 10.0f);

    // Once older than 5 frames the mean stays where it was at frame 5; pitch 40 is below the
    // range in which `bent` is kept, so it stays clear.
    EXPECT_LT (note.meanPitch, 45.0f);
    EXPECT_EQ (note.bent, 0);
}

TEST (TrackedNote, BentIsRaisedWhenAHighNoteMovesAwayFromItsMean)
{
    auto note = TrackedNote::create (1, 50, 100.0f);
    for (int i = 0; i < 6; ++i)
        note.updateLevel (50.0f, 100.0f, 10.0f);
    EXPECT_EQ (note.bent, 0);

    note.updateLevel (50.2f, 100.0f, 10.0f);
    note.updateLevel (50.2f, 100.0f, 10.0f);
    EXPECT_EQ (note.bent, 0) << "0.2 semitone is within the tolerance";

    note.updateLevel (50.5f, 100.0f, 10.0f);
    note.updateLevel (50.5f, 100.0f, 10.0f);
    EXPECT_EQ (note.bent, 1);

    note.updateLevel (50.0f, 100.0f, 10.0f);
    note.updateLevel (50.0f, 100.0f, 10.0f);
    EXPECT_EQ (note.bent, 1) << "bent is never cleared";
}

TEST (TrackedNote, UnusableFrameDurationsOnlyPushAndAge)
{
    for (float duration : { 0.0f, -3.0f, std::nanf (""), INFINITY })
    {
        auto note = TrackedNote::create (1, 60, 100.0f);
        note.updateLevel (61.0f, 90.0f, duration);

        EXPECT_EQ (note.frames, 2);
        EXPECT_FLOAT_EQ (note.pitchHistory.latest(), 61.0f);
        EXPECT_FLOAT_EQ (note.meanPitch, 60.0f);
        EXPECT_TRUE (std::isfinite (note.meanPitch));
    }
}

TEST (TrackedNote, MeanPitchIgnoresEmptyRingEntries)
{
    // 1 ms frames ask for a 50-entry mean; only the 17 filled entries may count, or the empty
    // ones drag the mean towards 0 and every note looks bent.
    auto note = TrackedNote::create (1, 60, 100.0f);
    note.updateLevel (60.0f, 100.0f, 1.0f);
    EXPECT_FLOAT_EQ (note.meanPitch, 60.0f);

    for (int i = 0; i < 60; ++i)
        note.updateLevel (60.0f, 100.0f, 1.0f);
    EXPECT_EQ (note.bent, 0);
}

TEST (TrackedNote, VeryShortAndVeryLongFramesKeepTheMeanFinite)
{
    for (float duration : { 0.001f, 500.0f })
    {
        auto note = TrackedNote::create (1, 60, 100.0f);
        note.updateLevel (62.0f, 90.0f, duration);
        EXPECT_TRUE (std::isfinite (note.meanPitch)) << duration;
        EXPECT_GE (note.meanPitch, 60.0f);
        EXPECT_LE (note.meanPitch, 62.0f);
    }
}

TEST (TrackedNote, PitchAndFrequencyConvertBothWays)
{
    EXPECT_NEAR (TrackedNote::pitchToFrequency (69.0), 440.0, 1e-9);
    EXPECT_NEAR (TrackedNote::pitchToFrequency (-3.0), 6.875, 1e-12);
    EXPECT_NEAR (TrackedNote::frequencyToPitch (41.2034), 28.0, 1e-4);
    EXPECT_NEAR (TrackedNote::frequencyToPitch (TrackedNote::pitchToFrequency (40.37)), 40.37, 1e-9);
}
