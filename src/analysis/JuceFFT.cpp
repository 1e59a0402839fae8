#include "analysis/JuceFFT.h"

#include <cmath>

JuceFFT::JuceFFT (int sizeToUse)
    : FFT (sizeToUse),
      fft (juce::roundToInt (std::log2 ((double) sizeToUse))),
      timeDomain ((size_t) sizeToUse, true),
      frequencyDomain ((size_t) sizeToUse, true)
{
    jassert (fft.getSize() == sizeToUse);
}

JuceFFT::~JuceFFT() = default;

void JuceFFT::transform (const float* input) noexcept
{
    for (int i = 0; i < getSize(); ++i)
        timeDomain[i] = Complex (input[i], 0.0f);

    fft.perform (timeDomain.get(), frequencyDomain.get(), false);
}

void JuceFFT::getMagnitudes (const AlignedBuffer& input, float* out, int count)
{
    const int size = getSize();
    if (input.size() < size || out == nullptr)
    {
        jassertfalse;
        return;
    }

    transform (input.getData());

    const int numMagnitudes = magnitudeCount (count);
    const float nyquist = frequencyDomain[size / 2].real();

    for (int k = 0; k < numMagnitudes; ++k)
    {
        const auto& x = frequencyDomain[k];
        const float im = k == 0 ? nyquist : x.imag();
        out[k] = 2.0f * std::sqrt (x.real() * x.real() + im * im);
    }

    for (int k = numMagnitudes; k < count; ++k)
        out[k] = 0.0f;
}

void JuceFFT::forwardTransform (const AlignedBuffer& input, AlignedBuffer& output)
{
    const int size = getSize();
    if (input.size() < size || output.size() < size)
    {
        jassertfalse;
        return;
    }

    transform (input.getData());

    const float scale = forwardScale();
    float* o = output.getData();
    const int half = size / 2;

    for (int i = 0; i <= half; ++i)
        o[i] = frequencyDomain[i].real() * scale;

    for (int i = half + 1; i < size; ++i)
        o[i] = frequencyDomain[size - i].imag() * scale;
}

void JuceFFT::inverseTransform (const AlignedBuffer&, AlignedBuffer&)
{
}
