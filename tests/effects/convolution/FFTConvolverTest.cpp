// The uniformly partitioned convolver: exact against a double-precision direct convolution with
// no latency for every call length, blocks raised to a power of two of at least 16 samples,
// trimming of the response's quiet end, silence without a response, and skipping blocks.

#include "effects/convolution/FFTConvolver.h"
#include "effects/convolution/ConvolutionFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace convolution_fixtures;

namespace
{
struct AccuracyCase
{
    std::size_t responseLength;
    std::size_t blockSize;
};

class FFTConvolverAccuracy : public ::testing::TestWithParam<AccuracyCase>
{
};
} // namespace

TEST_P (FFTConvolverAccuracy, MatchesDirectConvolutionAtEveryCallLength)
{
    const auto [responseLength, requestedBlock] = GetParam();
    const auto response = decayingNoise (responseLength, 11);

    Convolve::FFTConvolver probe;
    probe.init (requestedBlock, response.data(), response.size());
    const auto block = probe.getBlockSize();

    const auto length = responseLength + 3 * block + 500;
    const auto input = testInput (length, 7, block > 150 ? block - 150 : 1); // the burst crosses a block edge
    const auto expected = directConvolution (input, response, length);
    const double tolerance = 1e-5 * peakOf (expected);

    for (const std::size_t callLength : { (std::size_t) 1, (std::size_t) 7, block, 3 * block + 5 })
    {
        Convolve::FFTConvolver convolver;
        convolver.init (requestedBlock, response.data(), response.size());

        const auto output = runInCalls (convolver, input, callLength);
        EXPECT_LE (maxError (output, expected), tolerance) << "calls of " << callLength;
        EXPECT_NEAR (output[0], response[0], tolerance) << "no latency";
    }
}

INSTANTIATE_TEST_SUITE_P (Responses, FFTConvolverAccuracy,
                          ::testing::Values (AccuracyCase { 1, 64 }, AccuracyCase { 100, 64 }, AccuracyCase { 1000, 1 },
                                             AccuracyCase { 1000, 100 }, AccuracyCase { 4097, 1024 },
                                             AccuracyCase { 5000, 256 }));

TEST (FFTConvolver, BlockSizesAreRaisedToAPowerOfTwoOfAtLeastSixteen)
{
    const std::vector<float> response (40, 0.5f);
    const std::pair<std::size_t, std::size_t> cases[] = { { 1, 16 }, { 15, 16 }, { 16, 16 }, { 17, 32 }, { 100, 128 } };

    for (const auto& [requested, expected] : cases)
    {
        Convolve::FFTConvolver convolver;
        convolver.init (requested, response.data(), response.size());
        EXPECT_EQ (convolver.getBlockSize(), expected) << "asked for " << requested;
        EXPECT_EQ (convolver.getSegmentCount(), (40 + expected - 1) / expected);
    }
}

TEST (FFTConvolver, TrailingQuietSamplesAreTrimmed)
{
    std::vector<float> response (300, 0.0f);
    response[0] = 1.0f;
    response[99] = 0.25f;
    response[150] = 0.9e-6f; // below the threshold: dropped with everything after it
    response[299] = -0.5e-6f;

    EXPECT_EQ (Convolve::trimmedLength (response.data(), response.size()), 100u);

    Convolve::FFTConvolver convolver;
    convolver.init (64, response.data(), response.size());
    EXPECT_EQ (convolver.getSegmentCount(), 2u);
}

TEST (FFTConvolver, WithoutAResponseTheOutputIsSilence)
{
    const std::vector<float> quiet (500, 1e-7f);
    const std::vector<float> input (300, 1.0f);

    for (const auto* response : { &quiet, (const std::vector<float>*) nullptr })
    {
        Convolve::FFTConvolver convolver;
        convolver.init (64, response != nullptr ? response->data() : nullptr, response != nullptr ? 500 : 0);
        EXPECT_EQ (convolver.getSegmentCount(), 0u);

        std::vector<float> output (input.size(), std::numeric_limits<float>::quiet_NaN());
        convolver.process (input.data(), output.data(), output.size());

        for (const float y : output)
            ASSERT_EQ (y, 0.0f);
    }
}

TEST (FFTConvolver, ProcessesInPlace)
{
    const auto response = decayingNoise (700, 2);
    const auto input = testInput (2000, 4, 600);
    const auto expected = directConvolution (input, response, input.size());

    Convolve::FFTConvolver convolver;
    convolver.init (128, response.data(), response.size());

    auto samples = input;
    for (std::size_t start = 0; start < samples.size(); start += 77)
        convolver.process (samples.data() + start, samples.data() + start,
                           std::min<std::size_t> (77, samples.size() - start));

    EXPECT_LE (maxError (samples, expected), 1e-5 * peakOf (expected));
}

TEST (FFTConvolver, SkippedBlocksCountAsSilentInputAndLaterBlocksStayInTime)
{
    const std::size_t block = 64;
    const auto response = decayingNoise (5 * block, 9);
    auto input = testInput (12 * block, 5, 2 * block);

    Convolve::FFTConvolver convolver;
    convolver.init (block, response.data(), response.size());

    // Blocks 0 to 2 as usual, blocks 3 and 4 skipped, the rest as usual.
    std::vector<float> output (input.size(), 0.0f);
    convolver.process (input.data(), output.data(), 3 * block);
    convolver.skipBlocks (2);
    convolver.process (input.data() + 5 * block, output.data() + 5 * block, 7 * block);

    std::fill (input.begin() + 3 * block, input.begin() + 5 * block, 0.0f);
    const auto expected = directConvolution (input, response, input.size());
    const double tolerance = 1e-5 * peakOf (expected);

    // The overlap of the last skipped block is forgotten, so the first block after the skip may
    // differ; every later block is exact.
    EXPECT_LE (maxErrorOver (output, expected, 0, 3 * block), tolerance);
    EXPECT_LE (maxErrorOver (output, expected, 6 * block, 12 * block), tolerance);
}

TEST (FFTConvolver, ABlockWhoseSpectrumIsAtHandPlaysAsIfTransformedHere)
{
    // A second convolver of the same block size, fed the same blocks through the first one's
    // spectra, against a third that transforms them itself: silence first (both quiet), sound,
    // then silence long enough to go quiet again, and sound once more.
    const std::size_t block = 64;
    const auto first = decayingNoise (3 * block, 3);
    const auto second = decayingNoise (5 * block, 4);
    auto input = testInput (30 * block, 6, 4 * block);
    std::fill (input.begin(), input.begin() + 2 * block, 0.0f);
    std::fill (input.begin() + 12 * block, input.begin() + 25 * block, 0.0f);

    Convolve::FFTConvolver source, reusing, transforming;
    source.init (block, first.data(), first.size());
    reusing.init (block, second.data(), second.size());
    transforming.init (block, second.data(), second.size());

    std::vector<float> scratch (block), reused (block), transformed (block);

    for (std::size_t start = 0; start < input.size(); start += block)
    {
        source.process (input.data() + start, scratch.data(), block);
        const auto* spectrum = source.finishedBlockSpectrum();
        ASSERT_NE (spectrum, nullptr);

        reusing.processBlock (input.data() + start, *spectrum, reused.data(), block);
        transforming.process (input.data() + start, transformed.data(), block);
        ASSERT_EQ (reused, transformed) << "block at " << start;
    }

    // In the middle of a block there is no finished block to share.
    source.process (input.data(), scratch.data(), 5);
    EXPECT_EQ (source.finishedBlockSpectrum(), nullptr);
}
