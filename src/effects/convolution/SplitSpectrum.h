#pragma once

// One spectrum of the convolution engine, its real and imaginary parts in two arrays (the
// "split" form, so that complex products run four bins at a time), with its bin count. The
// arrays are padded with zero bins to a multiple of four; every operation runs over the padded
// length, and zeros times zeros keep the padding zero.
//
// Threads: a plain value. resize() allocates (off the render thread); the arithmetic allocates
// nothing and takes no lock.

#include "effects/convolution/ConvolveBuffer.h"

#include <cstddef>

class SplitSpectrum
{
public:
    SplitSpectrum() = default;

    /** Gives the spectrum `bins` zero bins. Allocates unless the bin count stays the same. */
    void resize (std::size_t bins);

    /** All bins zero. */
    void setToZero() noexcept;

    /** This = other; both must have the same bin count. */
    void copyFrom (const SplitSpectrum& other) noexcept;

    /** This = a x b (complex products bin by bin); all three of the same bin count. */
    void setToProduct (const SplitSpectrum& a, const SplitSpectrum& b) noexcept;

    /** This += a x b (complex products bin by bin); all three of the same bin count. */
    void addProduct (const SplitSpectrum& a, const SplitSpectrum& b) noexcept;

    /** This = base + a x b; all four of the same bin count. */
    void setToSumWithProduct (const SplitSpectrum& base, const SplitSpectrum& a, const SplitSpectrum& b) noexcept;

    std::size_t getBinCount() const noexcept { return binCount; }

    float* real() noexcept { return re.data(); }
    float* imag() noexcept { return im.data(); }
    const float* real() const noexcept { return re.data(); }
    const float* imag() const noexcept { return im.data(); }

private:
    std::size_t paddedBins() const noexcept { return re.size(); }

    Convolve::Buffer<float> re, im;
    std::size_t binCount = 0;

    SplitSpectrum (const SplitSpectrum&) = delete;
    SplitSpectrum& operator= (const SplitSpectrum&) = delete;
};
