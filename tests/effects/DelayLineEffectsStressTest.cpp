// The delay-line effects while the message thread turns their knobs, loads states, reads their
// texts and prepares them again as blocks run: every block stays finite, nothing allocates on the
// render thread, and the unit sets replaced meanwhile are released on the message thread.

#include "effects/ChorusEffect.h"
#include "effects/DelayEffect.h"
#include "effects/FlangerEffect.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Maps the test's loop index to a fresh effect. Anything other than 0 or 1 gives the flanger, and
// the test relies on index 2 being that one when it widens the parameter range.
VSTHostProcessor::Ptr makeEffect (int which)
{
    switch (which)
    {
        case 0:
            return new DelayEffect();
        case 1:
            return new ChorusEffect();
        default:
            return new FlangerEffect();
    }
}
} // namespace

TEST (DelayLineEffectsStress, KnobsStatesAndPreparesFromTheMessageThreadWhileBlocksRun)
{
    for (int which = 0; which < 3; ++which)
    {
        const auto effect = makeEffect (which);
        SCOPED_TRACE (effect->getName());
        effect->prepare (48000, 2047);

        std::atomic<bool> running { true };
        // Written by the render thread. The message thread polls blocks while it turns knobs and
        // reads the other two only after the join.
        std::atomic<int> blocks { 0 }, bad { 0 }, allocating { 0 };

        std::thread render ([&] {
            TarvexFrame frame;
            juce::AudioBuffer<float> buffer (2, 300);
            juce::Random random (1);
            int block = 0;
            while (running.load() || block < 50)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 300; ++i)
                        buffer.setSample (c, i, random.nextFloat() - 0.5f);

                {
                    // The guard's scope holds just the processing call, so filling and checking
                    // the buffer stay outside the count.
                    const AllocationGuard guard;
                    effect->processWrapper (buffer, buffer, 0, 48000, &frame);
                    if (guard.allocations() != 0)
                        ++allocating;
                }

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 300; ++i)
                        if (! std::isfinite (buffer.getSample (c, i)))
                            ++bad;
                ++block;
                ++blocks;
            }
        });

        juce::Random random (2);
        // For the flanger, the indices drawn for setParameter run two past the reported count; the
        // text lookup below stays within it.
        const int numParameters = effect->getNumParameters() + (which == 2 ? 2 : 0);
        // At least 400 rounds, and more until 100 blocks have finished, so a slow render thread
        // still overlaps with the changes.
        for (int i = 0; i < 400 || blocks.load() < 100; ++i)
        {
            // Values run from -0.2 up to 1.2, so some fall outside 0 to 1: a draw of 0.95 gives
            // 1.13.
            effect->setParameter (random.nextInt (numParameters), random.nextDouble() * 1.4 - 0.2);
            effect->getParameterText (random.nextInt (effect->getNumParameters()));

            if (i % 50 == 0)
            {
                juce::MemoryBlock state;
                effect->getState (state);
                effect->setState (state.getData(), (int) state.getSize());
            }
            // Rounds 0, 200 and so on prepare at 44100, rounds 100, 300 and so on at 48000, so
            // each call switches the rate.
            if (i % 100 == 0)
                effect->prepare (i % 200 == 0 ? 44100 : 48000, 2047);

            effect->releaseRetired();
        }

        // Must be cleared before the join, or the render loop would never end.
        running = false;
        render.join();
        // Catches what the last rounds retired, now that no block is running.
        effect->releaseRetired();

        EXPECT_EQ (bad.load(), 0) << "samples that are not finite";
        EXPECT_EQ (allocating.load(), 0) << "blocks that allocated";
    }
}
