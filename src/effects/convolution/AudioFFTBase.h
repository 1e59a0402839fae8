#pragma once

// The real FFT the convolution engine transforms with: one size N, chosen by init(); fft() turns
// N samples into the N/2 + 1 bins from DC to Nyquist in split form (real parts, imaginary parts),
// ifft() turns such bins back into N samples scaled by 1/N, so that ifft (fft (x)) = x.
// The imaginary parts of the DC and Nyquist bins are written as 0 and ignored when read.
//
// Threads: init() allocates and belongs off the render thread. A transform object works in
// storage of its own, so it serves one thread at a time; its transforms allocate nothing and take
// no lock.

#include <cstddef>

namespace FFTWrapper
{
class AudioFFTBase
{
public:
    virtual ~AudioFFTBase() = default;

    /** Prepares transforms of `size` points (a power of two of at least 32); 0 releases. */
    virtual void init (std::size_t size) = 0;

    /** N samples of input -> N/2 + 1 bins of re and im. */
    virtual void fft (const float* input, float* re, float* im) noexcept = 0;

    /** N/2 + 1 bins of re and im -> N samples of output, scaled by 1/N. */
    virtual void ifft (float* output, const float* re, const float* im) noexcept = 0;
};
} // namespace FFTWrapper
