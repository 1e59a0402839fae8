// The two-stage convolver: exact against a double-precision direct convolution with no latency
// for responses on both sides of the stage boundaries and for every call length, the choice of
// head and tail blocks, the stages a response length uses, silence, and a late far-tail job heard
// as a drop-out of the far tail only.

#include "effects/convolution/TwoStageFFTConvolver.h"
#include "effects/convolution/ConvolutionFixtures.h"
#include "effects/convolution/LateJobConvolver.h"
#include "effects/convolution/LateTailFixtures.h"

#include <gtest/gtest.h>

using namespace convolution_fixtures;

namespace
{
constexpr std::size_t head = 256;
constexpr std::size_t tail = 8192;

class TwoStageAccuracy : public ::testing::TestWithParam<std::size_t>
{
};

/** A far-tail job that is late once: launching only marks it pending, and the await that finds
    it late the first time runs it at the following await. */
using fixtures::LateJobConvolver;
} // namespace

TEST_P (TwoStageAccuracy, MatchesDirectConvolutionWithNoLatencyAtEveryCallLength)
{
    const auto responseLength = GetParam();
    const auto response = decayingNoise (responseLength, (unsigned) responseLength);

    const auto length = responseLength + 3 * tail + 1000;
    const auto input = testInput (length, 3, tail - 150);
    const auto expected = directConvolution (input, response, length);
    const double tolerance = 1e-5 * peakOf (expected);

    for (const std::size_t callLength : { (std::size_t) 1, (std::size_t) 7, head, 3 * tail + 5 })
    {
        Convolve::TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (head, tail, response.data(), response.size()));

        const auto output = runInCalls (convolver, input, callLength);
        EXPECT_LE (maxError (output, expected), tolerance) << "calls of " << callLength;
        EXPECT_NEAR (output[0], response[0], tolerance) << "calls of " << callLength;
        EXPECT_EQ (convolver.getMissedTailPeriods(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (AroundTheStageBoundaries, TwoStageAccuracy,
                          ::testing::Values (1, 100, 1024, 8192, 8193, 16384, 16385, 100000));

TEST (TwoStageFFTConvolver, HeadAndTailBlocks)
{
    struct Case
    {
        std::size_t headAsked, tailAsked, head, tail;
    };
    const Case cases[] = {
        { 1000, 8192, 1024, 8192 }, { 20000, 8192, 8192, 32768 }, { 100, 8192, 128, 8192 }, { 1, 8192, 16, 8192 },
        { 8, 8192, 16, 8192 },      { 16384, 8192, 8192, 16384 }, { 256, 256, 256, 256 },
    };

    const auto response = decayingNoise (100, 1);

    for (const auto& c : cases)
    {
        Convolve::TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (c.headAsked, c.tailAsked, response.data(), response.size()));
        EXPECT_EQ (convolver.getHeadBlockSize(), c.head) << c.headAsked << ", " << c.tailAsked;
        EXPECT_EQ (convolver.getTailBlockSize(), c.tail) << c.headAsked << ", " << c.tailAsked;
    }
}

TEST (TwoStageFFTConvolver, StagesFollowTheResponseLength)
{
    struct Case
    {
        std::size_t length;
        bool nearTail, farTail;
    };
    const Case cases[] = {
        { 8192, false, false }, { 8193, true, false }, { 16384, true, false }, { 16385, true, true }
    };

    for (const auto& c : cases)
    {
        const auto response = decayingNoise (c.length, 4);
        Convolve::TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (head, tail, response.data(), response.size()));
        EXPECT_EQ (convolver.hasNearTail(), c.nearTail) << c.length;
        EXPECT_EQ (convolver.hasFarTail(), c.farTail) << c.length;
    }
}

TEST (TwoStageFFTConvolver, ZeroBlockSizesFailAndQuietResponsesGiveSilence)
{
    const std::vector<float> quiet (20000, 5e-7f);
    Convolve::TwoStageFFTConvolver convolver;

    EXPECT_FALSE (convolver.init (0, tail, quiet.data(), quiet.size()));
    EXPECT_FALSE (convolver.init (head, 0, quiet.data(), quiet.size()));
    ASSERT_TRUE (convolver.init (head, tail, quiet.data(), quiet.size()));

    const std::vector<float> input (3 * tail, 1.0f);
    std::vector<float> output (input.size(), 1.0f);
    convolver.process (input.data(), output.data(), output.size());

    for (const float y : output)
        ASSERT_EQ (y, 0.0f);
}

TEST (TwoStageFFTConvolver, ALateFarTailJobIsHeardAsADropOutOfTheFarTailOnly)
{
    LateJobConvolver convolver ((int) late_tail::lateAfterPeriod + 1);
    const auto response = late_tail::response();
    ASSERT_TRUE (convolver.init (late_tail::headBlock, late_tail::tailBlock, response.data(), response.size()));

    const auto output = late_tail::runPeriods (
        convolver, late_tail::input(), [] (std::size_t) {}, [] (std::size_t) {});

    EXPECT_EQ (convolver.getMissedTailPeriods(), 1);
    late_tail::expectDropOutOfTheFarTailOnly (output);
}
