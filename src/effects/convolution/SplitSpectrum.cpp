/*
 * Does the complex arithmetic of the convolution on real and imaginary parts held in separate
 * arrays. The product methods hand raw pointers and this spectrum's padded length to three free
 * functions that hold the loops, so resize() has to come first and each operand needs at least as
 * many bins. The destination must not be one of the operands, because the loops take their arrays
 * as restrict; the two factors may be the same spectrum.
 */
#include "effects/convolution/SplitSpectrum.h"

#include <algorithm>

namespace
{
constexpr std::size_t binsPerVector = 4;

// The complex products as functions of their own: the compiler trusts restrict on parameters
// (not on local pointers), and only then runs the loops four bins at a time.
void accumulateProducts (float* __restrict accRe, float* __restrict accIm, const float* __restrict aRe,
                         const float* __restrict aIm, const float* __restrict bRe, const float* __restrict bIm,
                         std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        // (1 + 2i) x (3 + 4i) adds 3 - 8 = -5 to the real part and 4 + 6 = 10 to the imaginary
        // part.
        accRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        accIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

void products (float* __restrict outRe, float* __restrict outIm, const float* __restrict aRe,
               const float* __restrict aIm, const float* __restrict bRe, const float* __restrict bIm,
               std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        // aRe and bRe are read again for outIm, so outRe must not share their arrays.
        outRe[i] = aRe[i] * bRe[i] - aIm[i] * bIm[i];
        outIm[i] = aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

void sumWithProducts (float* __restrict outRe, float* __restrict outIm, const float* __restrict baseRe,
                      const float* __restrict baseIm, const float* __restrict aRe, const float* __restrict aIm,
                      const float* __restrict bRe, const float* __restrict bIm, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i)
    {
        outRe[i] = baseRe[i] + (aRe[i] * bRe[i] - aIm[i] * bIm[i]);
        outIm[i] = baseIm[i] + (aRe[i] * bIm[i] + aIm[i] * bRe[i]);
    }
}
} // namespace

void SplitSpectrum::resize (std::size_t bins)
{
    // Rounds up to whole groups of four: 129 bins take 132 floats in each array, 128 take 128.
    const auto padded = (bins + binsPerVector - 1) / binsPerVector * binsPerVector;
    re.resize (padded);
    im.resize (padded);
    binCount = bins;
}

void SplitSpectrum::setToZero() noexcept
{
    re.clear();
    im.clear();
}

void SplitSpectrum::copyFrom (const SplitSpectrum& other) noexcept
{
    // The shorter length bounds the copy, so neither array is overrun.
    const auto n = std::min (paddedBins(), other.paddedBins());
    std::copy (other.re.data(), other.re.data() + n, re.data());
    std::copy (other.im.data(), other.im.data() + n, im.data());
}

void SplitSpectrum::setToProduct (const SplitSpectrum& a, const SplitSpectrum& b) noexcept
{
    products (re.data(), im.data(), a.re.data(), a.im.data(), b.re.data(), b.im.data(), paddedBins());
}

void SplitSpectrum::addProduct (const SplitSpectrum& a, const SplitSpectrum& b) noexcept
{
    accumulateProducts (re.data(), im.data(), a.re.data(), a.im.data(), b.re.data(), b.im.data(), paddedBins());
}

// Gives what copyFrom (base) and then addProduct (a, b) would, in one pass.
void SplitSpectrum::setToSumWithProduct (const SplitSpectrum& base, const SplitSpectrum& a,
                                         const SplitSpectrum& b) noexcept
{
    sumWithProducts (re.data(), im.data(), base.re.data(), base.im.data(), a.re.data(), a.im.data(), b.re.data(),
                     b.im.data(), paddedBins());
}
