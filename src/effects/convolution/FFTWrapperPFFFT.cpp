#include "effects/convolution/FFTWrapperPFFFT.h"

#include <new>

namespace FFTWrapper
{
PFFFT::~PFFFT() = default;

void PFFFT::init (std::size_t newSize)
{
    setup.reset();
    work.resize (0);
    size = 0;

    if (newSize == 0)
        return;

    setup = pffftNewSetup ((int32_t) newSize);

    if (setup == nullptr)
        throw std::bad_alloc();

    work.resize (newSize);
    size = (int) newSize;
}

void PFFFT::fft (const float* input, float* re, float* im) noexcept
{
    float* w = work.data();
    pffftTransform (*setup, input, w, pffftForward);

    // Ordered layout: [0] = DC, [1] = Nyquist, then (re, im) of bins 1 .. N/2 - 1.
    const int half = size / 2;

    for (int i = 0; i < half; ++i)
    {
        re[i] = w[2 * i];
        im[i] = w[2 * i + 1];
    }

    re[half] = w[1];
    im[half] = 0.0f;
    im[0] = 0.0f;
}

void PFFFT::ifft (float* output, const float* re, const float* im) noexcept
{
    float* w = work.data();
    const int half = size / 2;
    const float scale = 1.0f / (float) size;

    for (int i = 0; i < half; ++i)
    {
        w[2 * i] = re[i] * scale;
        w[2 * i + 1] = im[i] * scale;
    }

    w[1] = re[half] * scale;

    pffftTransform (*setup, w, output, pffftBackward);
}
} // namespace FFTWrapper
