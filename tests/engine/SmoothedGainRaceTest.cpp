// The gain smoother while a control thread sets its target and the render thread walks buffers:
// whenever the new value lands (between two buffers, or between the render thread's reads), every
// buffer glides to it through the ramp; none plays the new value at once. The render thread
// multiplies buffers of ones, so each sample out is the factor it got, and it checks that no two
// samples in a row are further apart than one step of the ramp (or its final snap) allows: a
// buffer played at the new value without its ramp is a step of the whole distance between the two
// targets. The control thread sets the next target only once the render thread has settled on the
// previous one, and at a random moment after that, which is where a render thread that reads the
// target twice finds the two reads disagree. Run under ThreadSanitizer, it also shows the target's
// hand-over between the threads.

#include "engine/SmoothedGain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace gain_race
{
constexpr float low = 0.25f;
constexpr float high = 1.75f;
constexpr int changesPerRun = 300;
constexpr int blockSize = 8;

/** The furthest one sample's factor may move from the one before: a ramp step towards either
    target, or the snap onto the target from within settleDistance of it. */
const float largestStep =
    std::max (SmoothedGain::rampTargetWeight * (high - low), SmoothedGain::settleDistance) * 1.01f;

enum class Path
{
    applyTo, // the gains: a whole buffer through applyTo()
    walk     // the mix: a walk's factor per sample
};

struct RenderLog
{
    std::atomic<float> settledOn { -1.0f }; // the factor of the last block whose factors were all equal
    std::atomic<int> jumps { 0 };
    std::atomic<float> largestJump { 0.0f };
};

/** The render thread's side: walks buffers until told to stop, checking each factor against the
    one before. */
void render (SmoothedGain& gain, Path path, const std::atomic<bool>& stop, RenderLog& log)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    float previous = 0.0f;

    while (! stop.load())
    {
        if (path == Path::applyTo)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

            gain.applyTo (buffer, blockSize);
        }
        else
        {
            SmoothedGain::Walk walk (gain);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, walk.next());
        }

        const float first = buffer.getSample (0, 0);
        bool settled = true;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float factor = buffer.getSample (c, i);
                const float step = std::abs (factor - previous);

                if (step > largestStep)
                {
                    ++log.jumps;
                    if (step > log.largestJump.load())
                        log.largestJump = step;
                }

                settled = settled && factor == first;
                previous = factor;
            }
        }

        if (settled)
            log.settledOn = first;
    }
}
} // namespace gain_race

using gain_race::Path;

class SmoothedGainRace : public ::testing::TestWithParam<Path>
{
};

TEST_P (SmoothedGainRace, ATargetSetWhileTheRenderThreadWalksAlwaysArrivesThroughItsRamp)
{
    using namespace gain_race;

    SmoothedGain gain (low);
    std::atomic<bool> stop { false };
    RenderLog log;

    std::thread renderThread ([&] { render (gain, GetParam(), stop, log); });

    std::mt19937 random (20240607u);
    std::uniform_int_distribution<int> pause (0, 4000);
    int settledChanges = 0;
    float target = low;

    for (int change = 0; change < changesPerRun; ++change)
    {
        // Waits until the render thread plays the last target settled.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (log.settledOn.load() != target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        if (log.settledOn.load() == target)
            ++settledChanges;

        // Then lands at a random moment within the blocks that follow.
        for (int spin = pause (random); spin > 0; --spin)
            std::atomic_signal_fence (std::memory_order_seq_cst);

        target = target == low ? high : low;
        gain.setTarget (target);
    }

    stop = true;
    renderThread.join();

    EXPECT_EQ (settledChanges, changesPerRun) << "the render thread settled on every target before the next";
    EXPECT_EQ (log.jumps.load(), 0) << "blocks played a new target without its ramp; the largest step was "
                                    << log.largestJump.load() << " where a ramp step is at most " << largestStep;
}

INSTANTIATE_TEST_SUITE_P (Paths, SmoothedGainRace, ::testing::Values (Path::applyTo, Path::walk),
                          [] (const auto& info) { return info.param == Path::applyTo ? "ApplyTo" : "Walk"; });
