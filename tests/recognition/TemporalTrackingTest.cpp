// The per-pitch history rings: where a push writes, how earlier frames are read, and the zero
// frames a recogniser pushes when it prepares for a sample rate.

#include "recognition/TemporalTracking.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
std::array<float, PitchHistoryRing::numPitches> frameOf (float base)
{
    std::array<float, PitchHistoryRing::numPitches> values {};
    for (int i = 0; i < PitchHistoryRing::numPitches; ++i)
        values[(size_t) i] = base + (float) i;
    return values;
}

TEST (PitchHistoryRing, PushAdvancesThenWritesAndEarlierFramesCountBack)
{
    PitchHistoryRing ring;
    for (int frame = 1; frame <= 25; ++frame)
        ring.push (frameOf (100.0f * (float) frame).data());

    EXPECT_EQ (ring.newest, 25 % 20);
    EXPECT_EQ (ring.value[0][(size_t) ring.newest], 2500.0f);
    EXPECT_EQ (ring.newestAt (28), 2500.0f);
    EXPECT_EQ (ring.newestAt (91), 2563.0f);
    EXPECT_EQ (ring.valueAt (40, 1), 2412.0f);
    EXPECT_EQ (ring.valueAt (40, 19), 612.0f);
    EXPECT_EQ (ring.valueAt (40, 20), ring.valueAt (40, 0)) << "twenty frames back is the newest slot again";
}

TEST (PitchHistoryRing, PitchesOutsideTheRingReadZero)
{
    PitchHistoryRing ring;
    ring.push (frameOf (1.0f).data());
    for (const int pitch : { -1, 0, 27, 92, 200 })
        EXPECT_EQ (ring.valueAt (pitch, 0), 0.0f) << pitch;
}

TEST (TemporalTracking, ClearingRingsPushesTwentyZeroFramesIntoTheRingsInUse)
{
    TemporalTracking tracking;
    for (auto& ring : tracking.rings)
        for (int frame = 0; frame < 7; ++frame)
            ring.push (frameOf (5.0f).data());

    tracking.clearRings (5);

    for (int r = 0; r < 5; ++r)
    {
        EXPECT_EQ (tracking.rings[(size_t) r].newest, 7) << "back where it was";
        for (int back = 0; back < PitchHistoryRing::numFrames; ++back)
            ASSERT_EQ (tracking.rings[(size_t) r].valueAt (60, back), 0.0f);
    }

    EXPECT_EQ (tracking.rings[5].newestAt (60), 37.0f) << "the sixth ring is not in use";
}
} // namespace
