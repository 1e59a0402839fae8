#include "analysis/FFT.h"
#include "analysis/JuceFFT.h"
#include "analysis/PFFFT.h"

FFT::FFT (int sizeToUse)
    : size (sizeToUse),
      numBins (sizeToUse / 2 + 1),
      inputBuffer (sizeToUse)
{
}

FFT::~FFT() = default;

int FFT::magnitudeCount (int requested) const noexcept
{
    return requested <= 0 ? size / 2 : juce::jmin (requested, size / 2);
}

std::unique_ptr<FFT> createFFT (uint32_t size, bool useJuceFFT)
{
    if (size > (1u << 30))
        return nullptr;

    if (useJuceFFT)
    {
        if (size < 2 || ! juce::isPowerOfTwo (size))
            return nullptr;

        return std::make_unique<JuceFFT> ((int) size);
    }

    auto setup = pffftNewSetup ((int32_t) size);
    if (setup == nullptr)
        return nullptr;

    return std::make_unique<PFFFT> (std::move (setup));
}
