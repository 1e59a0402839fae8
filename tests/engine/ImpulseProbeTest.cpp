// The frequency-response probe on its own: where its impulses land for any block length, which
// 4096 output samples each measurement takes, the silence it leaves, and that it allocates
// nothing once made.

#include "engine/ImpulseProbe.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** Runs blocks of one length through a probe, with the output's channel 0 holding the absolute
    sample index, and records where impulses appeared. */
struct ProbeRun
{
    explicit ProbeRun (int length)
        : blockLength (length),
          input (2, length),
          output (2, length)
    {
        impulses.reserve (64);
    }

    void block()
    {
        input.clear();
        probe->startBlock (input, blockLength);
        for (int i = 0; i < blockLength; ++i)
        {
            if (input.getSample (0, i) == 1.0f)
                impulses.push_back (position + i);
            output.setSample (0, i, (float) (position + i));
            output.setSample (1, i, 1.0f);
        }
        probe->endBlock (output, blockLength);
        position += blockLength;
    }

    /** Bin 0 of the probe's spectrum for the 4096 indices starting at `first`. */
    static double binZeroFor (int first)
    {
        const double sum = 4096.0 * first + 4096.0 * 4095.0 / 2.0;
        const double alternating = -2048.0; // (s0 - (s0 + 1)) + ... over 2048 pairs
        return 2.0 * std::sqrt (sum * sum + alternating * alternating);
    }

    const int blockLength;
    ImpulseProbe::Ptr probe { new ImpulseProbe() };
    juce::AudioBuffer<float> input, output;
    int position = 0;
    std::vector<int> impulses;
};
} // namespace

TEST (ImpulseProbe, ImpulsesLandEvery4096SamplesAtTheirOffsetInTheBlock)
{
    for (const int length : { 512, 1000, 1366, 2047, 4096 })
    {
        ProbeRun run (length);
        while (run.position < 3 * 4096 + 1)
            run.block();

        EXPECT_EQ (run.impulses, (std::vector<int> { 0, 4096, 8192, 12288 })) << length << "-sample blocks";
        EXPECT_EQ (run.probe->getNumMeasurements(), run.position / 4096) << length << "-sample blocks";
    }
}

TEST (ImpulseProbe, EachMeasurementTakesThe4096SamplesFromItsImpulse)
{
    for (const int length : { 512, 1000, 2047 })
    {
        ProbeRun run (length);

        while (run.probe->getNumMeasurements() < 1)
            run.block();
        EXPECT_NEAR (run.probe->getSpectrum()[0] / ProbeRun::binZeroFor (0), 1.0, 1.0e-5) << length;

        while (run.probe->getNumMeasurements() < 2)
            run.block();
        EXPECT_NEAR (run.probe->getSpectrum()[0] / ProbeRun::binZeroFor (4096), 1.0, 1.0e-5) << length;
    }
}

TEST (ImpulseProbe, TheHostHearsSilenceAndTheRackHearsOnlyImpulses)
{
    ProbeRun run (300);
    run.block();

    EXPECT_TRUE (run.output.hasBeenCleared());
    EXPECT_EQ (run.input.getSample (0, 0), 1.0f);
    EXPECT_EQ (run.input.getSample (1, 0), 1.0f);
    EXPECT_EQ (run.input.getMagnitude (0, 1, 299), 0.0f);
}

TEST (ImpulseProbe, BlocksTooLongToMeasureRestartTheTrain)
{
    ProbeRun longBlock (ImpulseProbe::longestBlock + 1);
    longBlock.block();
    EXPECT_TRUE (longBlock.impulses.empty());
    EXPECT_EQ (longBlock.probe->getImpulseCounter(), 0);
    EXPECT_EQ (longBlock.probe->getNumMeasurements(), 0);
}

TEST (ImpulseProbe, MeasuresWithoutAllocating)
{
    ProbeRun run (512);
    run.block();
    EXPECT_NO_HEAP_TRAFFIC (for (int k = 0; k < 16; ++k) run.block());
    EXPECT_EQ (run.probe->getNumMeasurements(), 2);
}
