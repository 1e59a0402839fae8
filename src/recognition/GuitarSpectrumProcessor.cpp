#include "recognition/GuitarSpectrumProcessor.h"

#include "analysis/WindowFunctions.h"

#include <cmath>
#include <stdexcept>

namespace
{
constexpr bool useJuceFft = false; // every recogniser analyses with the PFFFT back-end
}

GuitarSpectrumProcessor::GuitarSpectrumProcessor (int windowLength, int fftLength, int hopLength)
    : hopSize (hopLength),
      fftSize (fftLength)
{
    if (windowLength <= 0 || fftLength <= 0 || hopLength <= 0)
        throw std::invalid_argument ("GuitarSpectrumProcessor: window, transform and hop lengths must be positive");

    stft = std::make_unique<STFT> ((uint32_t) windowLength, (uint32_t) fftLength,
                                   (int32_t) WindowKind::welch, useJuceFft);
}

GuitarSpectrumProcessor::~GuitarSpectrumProcessor() = default;

GuitarSpectrumProcessor::Ptr GuitarSpectrumProcessor::forSampleRate (int sampleRateHz, int windowAtBaseRate, int fftAtBaseRate)
{
    const auto family = SampleRateFamily::forRate (sampleRateHz);
    if (! family.isValid())
        return nullptr;

    return new GuitarSpectrumProcessor (family.windowLength (windowAtBaseRate),
                                        family.transformLength (fftAtBaseRate),
                                        family.hopSize());
}

void GuitarSpectrumProcessor::pushSamples (const float* samples, int numSamples, float gain) noexcept
{
    stft->pushSamples (samples, (uint32_t) numSamples, gain);
    samplesSinceHop += numSamples;
}

void GuitarSpectrumProcessor::takeSpectrum (float* spectrum) noexcept
{
    stft->getMagnitudeSpectrum (spectrum, numBins);
    for (int i = 0; i < numBins; ++i)
        magnitudes[(size_t) i] = std::sqrt (spectrum[i]);
    samplesSinceHop = 0;
}
