// The per-pitch history rings: where a push writes, how earlier frames are read, the zero
// frames a recogniser pushes when it prepares for a sample rate, and the level sums the
// recognisers with a pitch-set search push every frame.

#include "recognition/TemporalTracking.h"
#include "support/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
// Entry i holds base + i, and entry 0 belongs to pitch 28. A pitch p therefore reads back as base
// + p - 28, which lets a wrong pitch or a wrong frame show in the value.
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

    // The ring starts at slot 0 and advances before writing, so the first push lands in slot 1 and
    // the twenty-fifth in slot 5.
    EXPECT_EQ (ring.newest, 25 % 20);
    EXPECT_EQ (ring.value[0][(size_t) ring.newest], 2500.0f);
    EXPECT_EQ (ring.newestAt (28), 2500.0f);
    EXPECT_EQ (ring.newestAt (91), 2563.0f);
    // One frame back is push 24, and pitch 40 is entry 12: 2400 + 12 = 2412. Nineteen back is push
    // 6, the oldest still held, giving 612.
    EXPECT_EQ (ring.valueAt (40, 1), 2412.0f);
    EXPECT_EQ (ring.valueAt (40, 19), 612.0f);
    EXPECT_EQ (ring.valueAt (40, 20), ring.valueAt (40, 0)) << "twenty frames back is the newest slot again";
}

TEST (PitchHistoryRing, PitchesOutsideTheRingReadZero)
{
    PitchHistoryRing ring;
    ring.push (frameOf (1.0f).data());
    // 27 and 92 are the direct neighbours of the stored range 28 to 91. The pushed values run
    // upwards from 1, so a zero cannot come from a stored entry.
    for (const int pitch : { -1, 0, 27, 92, 200 })
        EXPECT_EQ (ring.valueAt (pitch, 0), 0.0f) << pitch;
}

TEST (TemporalTracking, ClearingRingsPushesTwentyZeroFramesIntoTheRingsInUse)
{
    TemporalTracking tracking;
    for (auto& ring : tracking.rings)
        for (int frame = 0; frame < 7; ++frame)
            ring.push (frameOf (5.0f).data());

    // Clearing goes through ordinary pushes, so the write position moves a full turn, (7 + 20) %
    // 20 = 7, instead of being reset to 0.
    tracking.clearRings (5);

    for (int r = 0; r < 5; ++r)
    {
        EXPECT_EQ (tracking.rings[(size_t) r].newest, 7) << "back where it was";
        for (int back = 0; back < PitchHistoryRing::numFrames; ++back)
            ASSERT_EQ (tracking.rings[(size_t) r].valueAt (60, back), 0.0f);
    }

    EXPECT_EQ (tracking.rings[5].newestAt (60), 37.0f) << "the sixth ring is not in use";
}

TEST (TemporalTracking, LevelSumsAddEachSpectrumAtThePitchsHarmonicBins)
{
    using Ring = TemporalTracking::LevelRing;
    constexpr int numBins = SalienceWorkspace::numBins;

    auto ws = fixtures::workspaceWithRegions ({});
    fixtures::setHarmonicBins (*ws, 40, { 10, 20, 30, 40 });
    // A bin of 0 marks a harmonic without a bin; the harmonics after it still count.
    fixtures::setHarmonicBins (*ws, 91, { 100, 0, 300 }); // its second harmonic has no bin
    fixtures::setHarmonicSeries (*ws, 60, 50.0f);         // all eleven: bins 50 .. 550

    std::array<float, numBins> magnitudes {}, roots {}, logs {};
    // Each magnitude equals its bin number, so a sum of magnitudes is the sum of the bins visited.
    // The factors 2 and 3 tell the log and sharpened rings apart from it.
    for (int b = 0; b < numBins; ++b)
    {
        magnitudes[(size_t) b] = (float) b;
        logs[(size_t) b] = 2.0f * (float) b;
        ws->sharpenedSpectrum[b] = 3.0f * (float) b;
        // With roots of 1 everywhere else, each valley of pitch 60 adds exactly 1, so its total
        // counts the harmonics that have both neighbours.
        roots[(size_t) b] = 1.0f;
    }
    roots[10] = 5.0f;
    roots[20] = 2.0f;
    roots[30] = 7.0f;
    roots[40] = 3.0f;

    struct Case
    {
        int summedHarmonics;
        float magnitudes40, valleys40, magnitudes60, valleys60;
    };
    // With three harmonics, pitch 40 sums 10 + 20 + 30 = 60 and its valleys 2 + 2 = 4. Harmonic 3
    // takes its upper neighbour from harmonic 4, although that lies beyond the summed count. For
    // pitch 60 all eleven give 50 x 66 = 3300, with valleys at harmonics 2 to 10.
    const Case cases[] = {
        // Harmonic 1 has no harmonic below it: no valley. Pitch 40, harmonic 2: min (5, 2, 7);
        // harmonic 3: min (2, 7, 3); harmonic 4 has no bin above it.
        { 3, 60.0f, 4.0f, 300.0f, 2.0f },
        { 4, 100.0f, 4.0f, 500.0f, 3.0f },
        { 11, 100.0f, 4.0f, 3300.0f, 9.0f }, // harmonic 11 of pitch 60 has no harmonic above it
    };

    for (const auto& c : cases)
    {
        TemporalTracking tracking;
        tracking.pushLevelSums (*ws, magnitudes.data(), roots.data(), logs.data(), c.summedHarmonics);
        const auto newest = [&] (int ring, int pitch) { return tracking.rings[(size_t) ring].newestAt (pitch); };

        EXPECT_EQ (newest (Ring::magnitudes, 40), c.magnitudes40) << c.summedHarmonics;
        EXPECT_EQ (newest (Ring::logs, 40), 2.0f * c.magnitudes40) << c.summedHarmonics;
        EXPECT_EQ (newest (Ring::sharpened, 40), 3.0f * c.magnitudes40) << c.summedHarmonics;
        EXPECT_EQ (newest (Ring::valleys, 40), c.valleys40) << c.summedHarmonics;
        EXPECT_EQ (newest (Ring::magnitudes, 60), c.magnitudes60) << c.summedHarmonics;
        EXPECT_EQ (newest (Ring::valleys, 60), c.valleys60) << c.summedHarmonics;

        // The missing second harmonic is skipped without ending the sum, so 100 + 300 = 400.
        EXPECT_EQ (newest (Ring::magnitudes, 91), c.summedHarmonics >= 3 ? 400.0f : 100.0f);
        EXPECT_EQ (newest (Ring::valleys, 91), 0.0f) << "no harmonic of 91 has both neighbours";
        EXPECT_EQ (newest (Ring::roots, 50), 0.0f) << "a pitch without bins sums nothing";
        EXPECT_EQ (tracking.rings[(size_t) Ring::count].newest, 0) << "the rings after the level rings are left alone";
    }
}
} // namespace
