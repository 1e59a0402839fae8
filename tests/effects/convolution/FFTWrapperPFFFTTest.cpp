// The convolution engine's FFT: bins in split form against a direct DFT (DC and Nyquist real),
// and the inverse undoing the forward transform, at the smallest size the engine uses and a
// large one.

#include "effects/convolution/FFTWrapperPFFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> uniformNoise (std::size_t size, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> signal (size);
    for (auto& x : signal)
        x = distribution (generator);
    return signal;
}

// Each size given at the end of the file runs both tests below.
class FFTWrapperSizes : public ::testing::TestWithParam<std::size_t>
{
};
} // namespace

TEST_P (FFTWrapperSizes, ForwardBinsMatchTheDiscreteFourierTransform)
{
    const auto n = GetParam();
    FFTWrapper::PFFFT fft;
    fft.init (n);

    const auto input = uniformNoise (n, 3);
    // A real signal's spectrum mirrors itself, so the n / 2 + 1 bins from DC to Nyquist describe
    // it fully.
    Convolve::Buffer<float> aligned (n), re (n / 2 + 1), im (n / 2 + 1);
    std::copy (input.begin(), input.end(), aligned.data());

    fft.fft (aligned.data(), re.data(), im.data());

    const double pi = std::acos (-1.0);
    // The direct sum costs n steps for each bin, so only the first nine bins are taken one by one
    // and the rest in strides of n / 16. At n = 32 that is 0 to 8, then 10, 12, 14 and 16.
    for (std::size_t k = 0; k <= n / 2; k += (k < 8 ? 1 : n / 16))
    {
        double expectedRe = 0.0, expectedIm = 0.0;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Whole turns are dropped in integers, which keeps the angle small and exact: for n =
            // 32, k = 10 and i = 5, 50 becomes 18.
            const double phase = -2.0 * pi * (double) ((k * i) % n) / (double) n;
            expectedRe += input[i] * std::cos (phase);
            expectedIm += input[i] * std::sin (phase);
        }

        // Bins of noise grow with the square root of n, and the tolerance with them.
        EXPECT_NEAR (re[k], expectedRe, 1e-4 * std::sqrt ((double) n)) << "bin " << k;
        EXPECT_NEAR (im[k], expectedIm, 1e-4 * std::sqrt ((double) n)) << "bin " << k;
    }

    // Exact zeros are required here, where the loop above would let rounding pass.
    EXPECT_EQ (im[0], 0.0f);
    EXPECT_EQ (im[n / 2], 0.0f);
}

TEST_P (FFTWrapperSizes, InverseUndoesForward)
{
    const auto n = GetParam();
    FFTWrapper::PFFFT fft;
    fft.init (n);

    const auto input = uniformNoise (n, 5);
    Convolve::Buffer<float> aligned (n), back (n), re (n / 2 + 1), im (n / 2 + 1);
    std::copy (input.begin(), input.end(), aligned.data());

    fft.fft (aligned.data(), re.data(), im.data());
    // Nothing is divided by n afterwards, so the scaling has to happen inside the wrapper.
    fft.ifft (back.data(), re.data(), im.data());

    for (std::size_t i = 0; i < n; ++i)
        ASSERT_NEAR (back[i], input[i], 1e-5f) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (SmallestAndLarge, FFTWrapperSizes, ::testing::Values (32, 512, 16384));
