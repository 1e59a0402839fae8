/*
 * Feeds input to an STFT while counting samples towards the hop, and taking a spectrum restarts
 * that count. The envelope comparison depends only on the spectrum passed in and the envelope its
 * previous call left, so each frame must reach it once and in order.
 */
#include "recognition/GuitarSpectrumProcessor.h"

#include "analysis/WindowFunctions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
constexpr bool useJuceFft = false; // every recogniser analyses with the PFFFT back-end
constexpr float envelopeFallPerBin = 0.95f;
} // namespace

GuitarSpectrumProcessor::GuitarSpectrumProcessor (int windowLength, int fftLength, int hopLength)
    : hopSize (hopLength),
      fftSize (fftLength)
{
    // Checked before the casts below, where a negative window or transform length would become a
    // huge unsigned one.
    if (windowLength <= 0 || fftLength <= 0 || hopLength <= 0)
        throw std::invalid_argument ("GuitarSpectrumProcessor: window, transform and hop lengths must be positive");

    stft =
        std::make_unique<STFT> ((uint32_t) windowLength, (uint32_t) fftLength, (int32_t) WindowKind::welch, useJuceFft);
}

GuitarSpectrumProcessor::~GuitarSpectrumProcessor() = default;

GuitarSpectrumProcessor::Ptr GuitarSpectrumProcessor::forSampleRate (int sampleRateHz, int windowAtBaseRate,
                                                                     int fftAtBaseRate)
{
    const auto family = SampleRateFamily::forRate (sampleRateHz);
    if (! family.isValid())
        return nullptr;

    return new GuitarSpectrumProcessor (family.windowLength (windowAtBaseRate), family.transformLength (fftAtBaseRate),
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
    // Samples beyond the hop are not carried over, so the next hop is full length again.
    samplesSinceHop = 0;
}

float GuitarSpectrumProcessor::measureEnvelopeChange (const float* spectrum) noexcept
{
    const float* s = spectrum;
    auto& e = envelope;

    // Peak envelope: every local rise holds its value and falls by 5 % a bin, in both directions.
    e[0] = 0.0f;
    float y = 0.0f;
    for (int k = 1; k < numBins; ++k)
    {
        // Levels 0, 1, 0.5 give 0, 1, 0.95 in this pass and 0.95, 1, 0.95 once the downward pass
        // has been merged in.
        y = std::max (s[k] > s[k - 1] ? s[k] : 0.0f, envelopeFallPerBin * y);
        e[(size_t) k] = y;
    }

    y = 0.0f;
    for (int k = numBins - 2; k >= 0; --k)
    {
        y = std::max (s[k] > s[k + 1] ? s[k] : 0.0f, envelopeFallPerBin * y);
        e[(size_t) k] = std::max (e[(size_t) k], y);
    }

    // One minus the cosine similarity with the previous envelope.
    const auto& q = previousEnvelope;
    double cross = 0.0, energyE = 0.0, energyQ = 0.0;
    for (size_t k = 0; k < (size_t) numBins; ++k)
    {
        cross += (double) e[k] * (double) q[k];
        energyE += (double) e[k] * (double) e[k];
        energyQ += (double) q[k] * (double) q[k];
    }

    float change = 0.0f;
    // Scale cancels out, so a spectrum that only gets louder reads 0. The guard avoids a division
    // by zero on the first call and in silence; the limit absorbs rounding.
    if (energyE > 0.0 && energyQ > 0.0)
        change = (float) juce::jlimit (0.0, 1.0, 1.0 - cross / (std::sqrt (energyE) * std::sqrt (energyQ)));

    // Stored even when empty, so the first frame after silence also reads 0.
    previousEnvelope = e;
    return change;
}
