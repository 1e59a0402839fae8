#pragma once

// The convolution engine's FFT on the system's real FFT core (pffftTransform in its ordered
// layout). It unpacks the ordered spectrum into split form after a forward transform and packs
// it back before an inverse one, folding the inverse's 1/N into the packing.
//
// Threads: as AudioFFTBase: init() off the render thread; the transforms allocate nothing.

#include "analysis/PffftSetup.h"
#include "effects/convolution/AudioFFTBase.h"
#include "effects/convolution/ConvolveBuffer.h"

#include <memory>

namespace FFTWrapper
{
class PFFFT : public AudioFFTBase
{
public:
    /** The smallest size the core transforms. */
    static constexpr std::size_t minimumSize = 32;

    PFFFT() = default;
    ~PFFFT() override;

    /** A power of two from minimumSize up, or 0. Throws std::bad_alloc when the core's tables
        cannot be made for the size. */
    void init (std::size_t size) override;

    void fft (const float* input, float* re, float* im) noexcept override;
    void ifft (float* output, const float* re, const float* im) noexcept override;

    std::size_t getSize() const noexcept { return (std::size_t) size; }

private:
    std::unique_ptr<PffftSetup> setup;
    Convolve::Buffer<float> work; // the ordered spectrum
    int size = 0;

    PFFFT (const PFFFT&) = delete;
    PFFFT& operator= (const PFFFT&) = delete;
};
} // namespace FFTWrapper
