#include "effects/convolution/SplitSpectrum.h"

#include <algorithm>

namespace
{
constexpr std::size_t binsPerVector = 4;
}

void SplitSpectrum::resize (std::size_t bins)
{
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
    const auto n = std::min (paddedBins(), other.paddedBins());
    std::copy (other.re.data(), other.re.data() + n, re.data());
    std::copy (other.im.data(), other.im.data() + n, im.data());
}

void SplitSpectrum::addProduct (const SplitSpectrum& a, const SplitSpectrum& b) noexcept
{
    const auto n = paddedBins();
    float* __restrict accRe = re.data();
    float* __restrict accIm = im.data();
    const float* __restrict aRe = a.re.data();
    const float* __restrict aIm = a.im.data();
    const float* __restrict bRe = b.re.data();
    const float* __restrict bIm = b.im.data();

    for (std::size_t i = 0; i < n; ++i)
    {
        accRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        accIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

void SplitSpectrum::setToSumWithProduct (const SplitSpectrum& base, const SplitSpectrum& a,
                                         const SplitSpectrum& b) noexcept
{
    const auto n = paddedBins();
    float* __restrict outRe = re.data();
    float* __restrict outIm = im.data();
    const float* __restrict baseRe = base.re.data();
    const float* __restrict baseIm = base.im.data();
    const float* __restrict aRe = a.re.data();
    const float* __restrict aIm = a.im.data();
    const float* __restrict bRe = b.re.data();
    const float* __restrict bIm = b.im.data();

    for (std::size_t i = 0; i < n; ++i)
    {
        outRe[i] = baseRe[i] + (aRe[i] * bRe[i] - aIm[i] * bIm[i]);
        outIm[i] = baseIm[i] + (aRe[i] * bIm[i] + aIm[i] * bRe[i]);
    }
}
