// The gain smoother: its ramp from 0 after construction, the per-sample step and the snap to the
// target, a walk that keeps its target, how one walk carries the ramp across a buffer's channels,
// and a settled factor. (SmoothedGainRaceTest sets targets from another thread.)

#include "engine/SmoothedGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

TEST (SmoothedGain, RampsFromZeroAfterConstruction)
{
    SmoothedGain gain (0.5f);
    SmoothedGain::Walk walk (gain);

    EXPECT_FLOAT_EQ (walk.next(), 0.5f * SmoothedGain::rampTargetWeight);
    EXPECT_TRUE (gain.isActive());
}

TEST (SmoothedGain, StepsByTheFixedCoefficientsUntilWithinAThousandthThenSnaps)
{
    SmoothedGain gain (1.0f);
    for (int k = 0; k < 4; ++k)
    {
        SmoothedGain::Walk settle (gain);
        for (int i = 0; i < 4096; ++i)
            settle.next();
    }
    ASSERT_FALSE (gain.isActive());
    ASSERT_EQ (gain.getCurrent(), 1.0f);

    gain.setTarget (0.0f);
    ASSERT_TRUE (gain.isActive());

    SmoothedGain::Walk walk (gain);
    float expected = 1.0f;
    int steps = 0;

    while (expected >= SmoothedGain::settleDistance)
    {
        expected = 0.0f * SmoothedGain::rampTargetWeight + expected * SmoothedGain::rampRetention;
        ASSERT_EQ (walk.next(), expected) << "step " << steps;
        ++steps;
    }

    EXPECT_EQ (walk.next(), 0.0f) << "snaps to the target once within 0.001";
    EXPECT_FALSE (gain.isActive());
    EXPECT_EQ (gain.getCurrent(), 0.0f);
    EXPECT_EQ (steps, (int) std::ceil (std::log (0.001) / std::log ((double) SmoothedGain::rampRetention)));
}

TEST (SmoothedGain, AWalkKeepsTheTargetItStartedWithAndTheNextRampsFromWhereItEnded)
{
    SmoothedGain gain (0.25f);
    {
        SmoothedGain::Walk settle (gain);
        for (int i = 0; i < 20000; ++i)
            settle.next();
    }

    SmoothedGain::Walk walk (gain);
    EXPECT_FALSE (walk.ramps());
    EXPECT_EQ (walk.next(), 0.25f);
    gain.setTarget (0.75f);
    EXPECT_EQ (walk.next(), 0.25f) << "a target set during a walk waits for the next walk";
    EXPECT_EQ (gain.getCurrent(), 0.25f);

    SmoothedGain::Walk next (gain);
    EXPECT_TRUE (next.ramps());
    EXPECT_EQ (next.next(), 0.75f * SmoothedGain::rampTargetWeight + 0.25f * SmoothedGain::rampRetention)
        << "the next walk ramps from the settled factor";
}

TEST (SmoothedGain, TheRampContinuesFromOneChannelToTheNext)
{
    SmoothedGain gain (1.0f);
    juce::AudioBuffer<float> buffer (2, 8);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 8);

    gain.applyTo (buffer, 8);

    float factor = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 8; ++i)
        {
            factor = 1.0f * SmoothedGain::rampTargetWeight + factor * SmoothedGain::rampRetention;
            EXPECT_EQ (buffer.getSample (c, i), factor) << "channel " << c << ", sample " << i;
        }
    }
}

TEST (SmoothedGain, ASettledFactorMultipliesEverySampleAndLeavesMarkedSilenceMarked)
{
    const float samples[] = { 0.25f, -0.5f, 1.0e-3f, -0.0f, 3.0f, 0.0f, -7.5f, 0.125f, 0.3f };
    constexpr int length = (int) std::size (samples);

    for (const float factor : { 1.0f, 0.5f, 0.0f, 2.0f, -1.0f })
    {
        for (const bool marked : { false, true })
        {
            SCOPED_TRACE (juce::String (factor) + (marked ? ", silence marked" : ", sound"));

            SmoothedGain gain (factor);
            {
                SmoothedGain::Walk settle (gain);
                for (int i = 0; i < 20000; ++i)
                    settle.next();
            }
            ASSERT_FALSE (gain.isActive());

            juce::AudioBuffer<float> buffer (2, length);
            if (marked)
                buffer.clear();
            else
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, samples, length);

            gain.applyTo (buffer, length);

            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < length; ++i)
                {
                    const float expected = (marked ? 0.0f : samples[i]) * factor;
                    const float actual = buffer.getSample (c, i);
                    EXPECT_EQ (std::memcmp (&actual, &expected, sizeof (float)), 0)
                        << "channel " << c << ", sample " << i << ": " << actual << " against " << expected;
                }
            }

            EXPECT_EQ (buffer.hasBeenCleared(), marked && factor >= 0.0f)
                << "silence stays marked unless the factor turns its zeros negative";
        }
    }
}
