#include "engine/ImpulseProbe.h"

namespace
{
constexpr bool platformFFT = true; // the probe runs on the platform back-end, not the analysers' PFFFT
} // namespace

ImpulseProbe::ImpulseProbe()
    : fft (createFFT ((uint32_t) periodSamples, platformFFT)),
      spectrum (new float[(size_t) spectrumSize] {})
{
    jassert (fft != nullptr);
}

ImpulseProbe::~ImpulseProbe() = default;

void ImpulseProbe::startBlock (juce::AudioBuffer<float>& inputCopy, int numSamples) noexcept
{
    if (! inputCopy.hasBeenCleared())
        inputCopy.clear();

    if (numSamples > longestBlock)
        return; // endBlock() restarts the train after this block

    const int offset = (periodSamples - impulseCounter) % periodSamples;

    if (offset < numSamples && inputCopy.getNumChannels() > 0)
    {
        inputCopy.setSample (0, offset, 1.0f);

        if (inputCopy.getNumChannels() > 1)
            inputCopy.setSample (1, offset, 1.0f);
    }

    impulseCounter += numSamples;
}

void ImpulseProbe::endBlock (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    if (output.getNumChannels() > 0)
    {
        const auto* samples = output.getReadPointer (0);
        const bool silent = output.hasBeenCleared();

        for (int i = 0; i < numSamples; ++i)
        {
            ringIndex = (ringIndex + 1) % ringSamples;
            ring[(size_t) ringIndex] = silent ? 0.0f : samples[i];
        }
    }

    if (numSamples > longestBlock)
        impulseCounter = 0;
    else if (impulseCounter >= periodSamples)
        measure();

    if (! output.hasBeenCleared())
        output.clear();
}

void ImpulseProbe::measure() noexcept
{
    if (fft != nullptr)
    {
        // The period starts at the impulse, impulseCounter - 1 samples before the newest one.
        auto& block = fft->getInputBuffer();
        const int first = ringIndex - (impulseCounter - 1) + ringSamples;

        for (int k = 0; k < periodSamples; ++k)
            block[k] = ring[(size_t) ((first + k) % ringSamples)];

        fft->getMagnitudes (block, spectrum.get(), measuredBins);
        ++measurements;
    }

    impulseCounter -= periodSamples; // the samples since the next impulse, already played
}
