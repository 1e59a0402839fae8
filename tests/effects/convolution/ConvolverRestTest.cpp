// The convolver's rest on silence: sound, a long silence and sound again give, sample for
// sample, what a convolver that never rests gives, for every stage a response uses and call
// lengths that end anywhere in the blocks; the rest never begins while anything still sounds
// (a ringing tail, a far-tail result still to be played, a late job's skipped periods); a
// resting convolver wakes no worker; and neither the resting nor the resuming call touches the
// heap.

#include "effects/convolution/ConvolutionFixtures.h"
#include "effects/convolution/Convolver.h"
#include "effects/convolution/LateJobConvolver.h"
#include "effects/convolution/TwoStageFFTConvolver.h"
#include "model/SilentSamples.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

using namespace convolution_fixtures;

namespace
{
constexpr std::size_t headBlock = 64;
constexpr std::size_t tailBlock = 256;

/** The reference: the same convolver, refusing every rest. */
template <typename Base>
class NeverResting : public Base
{
protected:
    bool mayRestAt (const Convolve::PeriodEnd&) const noexcept override { return false; }
};

/** Counts the far-tail jobs the worker runs. */
template <typename Base>
class CountingJobs : public Base
{
public:
    ~CountingJobs() override { this->stopWorker(); }

    std::atomic<int> jobs { 0 };

protected:
    void computeFarTail() noexcept override
    {
        jobs.fetch_add (1);
        Base::computeFarTail();
    }
};

/** The first sample where the two differ (as float values: +0 equals -0), or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;

    for (std::size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i]))
            return (long) i;

    return -1;
}

/** Sound (spikes and noise), `silence` samples of silence, then sound again. */
std::vector<float> soundSilenceSound (std::size_t sound, std::size_t silence, unsigned seed)
{
    auto first = testInput (sound, seed, sound / 3, 30);
    const auto second = testInput (sound, seed + 1, sound / 2, 30);
    first.resize (sound + silence, 0.0f);
    first.insert (first.end(), second.begin(), second.end());
    first.resize (first.size() + silence, 0.0f);
    return first;
}

/** Feeds the input in calls of random lengths from 1 to maxCall (all of maxCall when fixed),
    noting after each call whether the convolver rests. With skipSilence, a silent call to a
    resting convolver goes to restThrough() instead, as the processor's does. */
std::vector<float> run (Convolve::TwoStageFFTConvolver& convolver, const std::vector<float>& input, std::size_t maxCall,
                        bool fixed, std::vector<bool>* restingAfter = nullptr, bool skipSilence = false)
{
    std::mt19937 generator (11);
    std::uniform_int_distribution<std::size_t> lengths (1, maxCall);
    std::vector<float> output (input.size(), 1.0f);

    for (std::size_t start = 0; start < input.size();)
    {
        const auto count = std::min (fixed ? maxCall : lengths (generator), input.size() - start);
        const bool silent = SilentSamples::allZero (input.data() + start, count);

        if (skipSilence && silent && convolver.restThrough (count))
            std::fill (output.data() + start, output.data() + start + count, 0.0f);
        else
            convolver.process (input.data() + start, output.data() + start, count);

        start += count;

        if (restingAfter != nullptr)
            restingAfter->resize (start, convolver.isResting());
    }

    return output;
}

} // namespace

TEST (ConvolverRest, SoundAfterARestIsSampleForSampleThatOfAConvolverThatNeverRests)
{
    struct Case
    {
        const char* name;
        std::size_t responseLength, head, tail, sound, silence, maxCall;
        bool fixedCalls;
    };
    const Case cases[] = {
        { "far tail, random calls", 6 * tailBlock + 10, headBlock, tailBlock, 5 * tailBlock, 20 * tailBlock, 700,
          false },
        { "far tail, calls of one sample", 3 * tailBlock, headBlock, tailBlock, 3 * tailBlock, 9 * tailBlock + 217, 1,
          true },
        { "far tail, calls longer than a period", 6 * tailBlock, headBlock, tailBlock, 4 * tailBlock + 3,
          30 * tailBlock + 100, 3 * tailBlock + 5, true },
        { "near tail only", tailBlock + tailBlock / 2, headBlock, tailBlock, 3 * tailBlock, 11 * tailBlock + 140, 100,
          true },
        { "far tail, head block as large as the tail block", 5 * tailBlock, tailBlock, tailBlock, 3 * tailBlock,
          12 * tailBlock + 1, 300, false },
        { "a reverb's sizes", 100000, 256, 8192, 30000, 150000, 3000, false },
        { "head only", tailBlock - 10, headBlock, tailBlock, 2 * tailBlock, 3 * tailBlock + 150, 100, true },
        { "a cabinet's sizes", 512, 512, 8192, 3000, 5000, 512, true },
    };

    for (const auto& c : cases)
    {
        const auto response = decayingNoise (c.responseLength, (unsigned) c.responseLength);
        const auto input = soundSilenceSound (c.sound, c.silence, 5);

        Convolve::TwoStageFFTConvolver resting;
        NeverResting<Convolve::TwoStageFFTConvolver> reference;
        ASSERT_TRUE (resting.init (c.head, c.tail, response.data(), response.size()));
        ASSERT_TRUE (reference.init (c.head, c.tail, response.data(), response.size()));

        std::vector<bool> restingAfter;
        const auto output = run (resting, input, c.maxCall, c.fixedCalls, &restingAfter);
        const auto expected = run (reference, input, c.maxCall, c.fixedCalls);

        EXPECT_EQ (firstDifference (output, expected), -1) << c.name;
        EXPECT_TRUE (restingAfter[c.sound + c.silence - c.maxCall - 1]) << c.name << ": rests before the silence ends";
        EXPECT_TRUE (resting.isResting()) << c.name << ": rests at the end";
        EXPECT_FALSE (restingAfter[c.sound + c.silence + c.sound / 2]) << c.name << ": resumed";
        EXPECT_FALSE (reference.isResting());

        Convolve::TwoStageFFTConvolver skipping;
        ASSERT_TRUE (skipping.init (c.head, c.tail, response.data(), response.size()));
        EXPECT_EQ (firstDifference (run (skipping, input, c.maxCall, c.fixedCalls, nullptr, true), expected), -1)
            << c.name << ": silent calls skipped with restThrough()";

        // The reference is itself exact: the rest is compared with the true convolution.
        const auto exact = directConvolution (input, response, input.size());
        EXPECT_LE (maxError (output, exact), 1e-5 * peakOf (exact)) << c.name;
    }
}

TEST (ConvolverRest, TheRestNeverBeginsWhileAnythingStillSounds)
{
    // Each response is silent in its first stages and sounds only later, so after an impulse the
    // head (and the near tail) fall silent long before the tails have played: a rest that looked
    // at the head alone, or began with a far-tail result still to come, would cut the tail off.
    struct Case
    {
        const char* name;
        std::size_t silentStart, responseLength;
    };
    const Case cases[] = {
        { "only the far tail sounds", 2 * tailBlock, 6 * tailBlock },
        { "only the near tail sounds", tailBlock, 2 * tailBlock },
        { "only the end of the far tail sounds", 5 * tailBlock + 30, 6 * tailBlock },
        { "the whole response sounds", 0, 4 * tailBlock + 1 },
    };

    for (const auto& c : cases)
    {
        auto response = decayingNoise (c.responseLength, 9);
        std::fill (response.begin(), response.begin() + (long) c.silentStart, 0.0f);

        std::vector<float> input (14 * tailBlock, 0.0f);
        input[tailBlock + 5] = 1.0f;

        Convolve::TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (headBlock, tailBlock, response.data(), response.size()));

        std::vector<bool> restingAfter;
        const auto output = run (convolver, input, 50, true, &restingAfter);

        const auto exact = directConvolution (input, response, input.size());
        EXPECT_LE (maxError (output, exact), 1e-5 * peakOf (exact)) << c.name << ": the whole tail played";

        const auto lastSample = tailBlock + 5 + c.responseLength - 1;
        for (std::size_t i = tailBlock + 5; i <= lastSample; ++i)
            ASSERT_FALSE (restingAfter[i]) << c.name << ": rested at " << i;

        EXPECT_TRUE (convolver.isResting()) << c.name;
    }
}

TEST (ConvolverRest, NoRestWhileALateJobLeftPeriodsToSkip)
{
    // The far tail's job is late at the first silent period's end that would otherwise rest: the
    // skipped period must reach the far tail through the next job before the convolver rests,
    // and the output is the same as a never-resting convolver's with the same late job.
    using LateOnce = fixtures::LateJobConvolver;

    class LateOnceNeverResting : public LateOnce
    {
    public:
        using LateOnce::LateOnce;

    protected:
        bool mayRestAt (const Convolve::PeriodEnd&) const noexcept override { return false; }
    };

    const auto response = decayingNoise (3 * tailBlock, 2);
    std::vector<float> input (20 * tailBlock, 0.0f);
    std::fill (input.begin(), input.begin() + 2 * (long) tailBlock, 0.5f);

    // Hand-offs 1 and 2 end the sound; the far tail is quiet after one silent period (a single
    // segment), so hand-off 4 is the first that could rest: it is late.
    LateOnce convolver (4);
    LateOnceNeverResting reference (4);
    ASSERT_TRUE (convolver.init (headBlock, tailBlock, response.data(), response.size()));
    ASSERT_TRUE (reference.init (headBlock, tailBlock, response.data(), response.size()));

    std::vector<bool> restingAfter;
    const auto output = run (convolver, input, tailBlock, true, &restingAfter);
    const auto expected = run (reference, input, tailBlock, true);

    EXPECT_EQ (convolver.getMissedTailPeriods(), 1);
    EXPECT_FALSE (restingAfter[4 * tailBlock - 1]) << "the late hand-off";
    EXPECT_FALSE (restingAfter[5 * tailBlock - 1]) << "the hand-off that launches the skipped period";
    EXPECT_TRUE (convolver.isResting());
    EXPECT_EQ (firstDifference (output, expected), -1);

    const int handOffsAtRest = convolver.getHandOffs();
    std::vector<float> silence (10 * tailBlock, 0.0f);
    convolver.process (silence.data(), silence.data(), silence.size());
    EXPECT_EQ (convolver.getHandOffs(), handOffsAtRest) << "a resting convolver hands nothing off";
}

TEST (ConvolverRest, ARestingConvolverWakesNoWorker)
{
    const auto response = decayingNoise (100000, 8);
    CountingJobs<Convolver> convolver;
    convolver.setTailWaitLimit (Convolver::waitUntilDone);
    ASSERT_TRUE (convolver.init (256, 8192, response.data(), response.size()));

    const auto sound = testInput (20000, 4, 5000, 100);
    std::vector<float> block (sound);
    convolver.process (block.data(), block.data(), block.size());

    // The response lasts about twelve periods: twenty silent ones are enough to rest.
    std::vector<float> silence (20 * 8192, 0.0f);
    runInCalls (convolver, silence, 256);
    EXPECT_TRUE (convolver.isResting());

    const int jobsAtRest = convolver.jobs.load();
    EXPECT_GT (jobsAtRest, 0);
    runInCalls (convolver, std::vector<float> (60 * 8192, 0.0f), 256);
    EXPECT_EQ (convolver.jobs.load(), jobsAtRest) << "a minute of silence woke the worker";
    EXPECT_EQ (convolver.getMissedTailPeriods(), 0);

    // Sound wakes it again at the next period's end.
    block = sound;
    convolver.process (block.data(), block.data(), block.size());
    EXPECT_GT (convolver.jobs.load(), jobsAtRest);
}

TEST (ConvolverRest, RestingAndResumingCallsTouchNoHeap)
{
    const auto response = decayingNoise (6 * tailBlock, 3);
    Convolver convolver;
    convolver.setTailWaitLimit (Convolver::waitUntilDone);
    ASSERT_TRUE (convolver.init (headBlock, tailBlock, response.data(), response.size()));

    std::vector<float> sound (3 * tailBlock, 0.25f);
    std::vector<float> silence (10 * tailBlock, 0.0f);
    std::vector<float> output (silence.size());

    convolver.process (sound.data(), output.data(), sound.size());
    EXPECT_NO_HEAP_TRAFFIC (convolver.process (silence.data(), output.data(), silence.size()));
    ASSERT_TRUE (convolver.isResting());

    EXPECT_NO_HEAP_TRAFFIC (convolver.process (silence.data(), output.data(), 100));
    EXPECT_NO_HEAP_TRAFFIC (convolver.process (sound.data(), output.data(), sound.size()));
    EXPECT_FALSE (convolver.isResting());
}

TEST (ConvolverRest, AResetConvolverStartsAwake)
{
    const auto response = decayingNoise (6 * tailBlock, 3);
    Convolve::TwoStageFFTConvolver convolver;
    ASSERT_TRUE (convolver.init (headBlock, tailBlock, response.data(), response.size()));

    std::vector<float> silence (2 * tailBlock, 0.0f);
    convolver.process (silence.data(), silence.data(), silence.size());
    ASSERT_TRUE (convolver.isResting()) << "a new convolver rests after its first silent period";

    ASSERT_TRUE (convolver.init (headBlock, tailBlock, response.data(), response.size()));
    EXPECT_FALSE (convolver.isResting());

    // A new response after a rest plays in full.
    std::vector<float> impulse (8 * tailBlock, 0.0f);
    impulse[0] = 1.0f;
    const auto output = runInCalls (convolver, impulse, 100);
    for (std::size_t i = 0; i < response.size(); ++i)
        ASSERT_NEAR (output[i], response[i], 1e-5) << i;
}
