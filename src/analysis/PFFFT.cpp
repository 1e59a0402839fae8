#include "analysis/PFFFT.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

PFFFT::PFFFT (std::unique_ptr<PffftSetup> setupToUse)
    : FFT (setupToUse->size),
      setup (std::move (setupToUse)),
      work (getSize())
{
}

PFFFT::~PFFFT() = default;

void PFFFT::getMagnitudes (const AlignedBuffer& input, float* out, int count)
{
    const int size = getSize();
    if (input.size() < size || out == nullptr)
    {
        jassertfalse;
        return;
    }

    pffftTransform (*setup, input.getData(), work.getData(), pffftForward);

    // The ordered layout keeps bin k in the pair (2k, 2k + 1); pair 0 holds the DC and Nyquist
    // terms, so out[0] combines them.
    const int numMagnitudes = magnitudeCount (count);
    const float* w = work.getData();

    for (int k = 0; k < numMagnitudes; ++k)
        out[k] = 2.0f * std::sqrt (w[2 * k] * w[2 * k] + w[2 * k + 1] * w[2 * k + 1]);

    for (int k = numMagnitudes; k < count; ++k)
        out[k] = 0.0f;
}

void PFFFT::forwardTransform (const AlignedBuffer& input, AlignedBuffer& output)
{
    const int size = getSize();
    if (input.size() < size || output.size() < size)
    {
        jassertfalse;
        return;
    }

    pffftTransform (*setup, input.getData(), work.getData(), pffftForward);

    const float scale = forwardScale();
    const float* w = work.getData();
    float* o = output.getData();
    const int half = size / 2;

    for (int i = 0; i < half; ++i)
        o[i] = w[2 * i] * scale;

    o[half] = w[1] * scale;

    for (int i = half + 1; i < size; ++i)
        o[i] = w[2 * size + 1 - 2 * i] * scale;
}

void PFFFT::inverseTransform (const AlignedBuffer& input, AlignedBuffer& output)
{
    const int size = getSize();
    if (input.size() < size || output.size() < size)
    {
        jassertfalse;
        return;
    }

    const float* in = input.getData();
    float* w = work.getData();
    const int half = size / 2;

    for (int i = 0; i < half; ++i)
        w[2 * i] = in[i];

    w[1] = in[half];

    for (int i = half + 1; i < size; ++i)
        w[2 * size + 1 - 2 * i] = in[i];

    pffftTransform (*setup, w, output.getData(), pffftBackward);

    const float scale = 1.0f / (float) size;
    juce::FloatVectorOperations::multiply (output.getData(), scale, size);
}
