#pragma once

// The late far-tail scenario shared by the in-place and the threaded convolver tests: a response
// of six short tail periods, fed period by period, whose far-tail job is late once, at the end of
// period lateAfterPeriod. What must be heard: everything before the late hand-off exact, the far
// tail silent for the two periods that follow it (head and near tail still exact), and, once the
// skipped period's input has left the response, exact output again (the far tail kept in time).

#include "effects/convolution/ConvolutionFixtures.h"
#include "effects/convolution/TwoStageFFTConvolver.h"

#include <gtest/gtest.h>

#include <functional>

namespace late_tail
{
constexpr std::size_t headBlock = 64;
constexpr std::size_t tailBlock = 256;
constexpr std::size_t responseLength = 6 * tailBlock;
constexpr std::size_t periods = 20;
constexpr std::size_t lateAfterPeriod = 5;

/** Feeds the input period by period, in calls of 100 samples inside each period, calling
    beforePeriod (p) and afterPeriod (p) around period p. */
template <typename ConvolverType>
std::vector<float> runPeriods (ConvolverType& convolver, const std::vector<float>& input,
                               const std::function<void (std::size_t)>& beforePeriod,
                               const std::function<void (std::size_t)>& afterPeriod)
{
    std::vector<float> output (input.size(), 0.0f);

    for (std::size_t period = 0; period < input.size() / tailBlock; ++period)
    {
        beforePeriod (period);

        for (std::size_t offset = 0; offset < tailBlock; offset += 100)
        {
            const auto start = period * tailBlock + offset;
            convolver.process (input.data() + start, output.data() + start,
                               std::min<std::size_t> (100, tailBlock - offset));
        }

        afterPeriod (period);
    }

    return output;
}

inline std::vector<float> response()
{
    return convolution_fixtures::decayingNoise (responseLength, 21);
}

inline std::vector<float> input()
{
    return convolution_fixtures::testInput (periods * tailBlock, 17, 3 * tailBlock - 150, 200);
}

/** Checks an output of the late scenario (see the file comment). */
inline void expectDropOutOfTheFarTailOnly (const std::vector<float>& output)
{
    using namespace convolution_fixtures;

    const auto h = response();
    const auto x = input();
    const std::vector<float> headAndNearTail (h.begin(), h.begin() + 2 * tailBlock);

    const auto full = directConvolution (x, h, x.size());
    const auto withoutFarTail = directConvolution (x, headAndNearTail, x.size());
    const double tolerance = 1e-5 * peakOf (full);

    const auto lateHandOff = (lateAfterPeriod + 1) * tailBlock;
    EXPECT_LE (maxErrorOver (output, full, 0, lateHandOff), tolerance) << "before the late job";
    EXPECT_LE (maxErrorOver (output, withoutFarTail, lateHandOff, lateHandOff + 2 * tailBlock), tolerance)
        << "the two periods without far tail";
    EXPECT_GT (maxErrorOver (output, full, lateHandOff, lateHandOff + 2 * tailBlock), tolerance)
        << "the far tail was heard missing";
    EXPECT_LE (maxErrorOver (output, full, lateHandOff + responseLength, output.size()), tolerance)
        << "once the skipped input has passed, the far tail is back in time";
}
} // namespace late_tail
