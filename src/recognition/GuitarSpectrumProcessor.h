#pragma once

// One short-time spectrum analyser of a recogniser with its hop counter, the latest square-rooted
// 1024-bin spectrum and the previous frame's peak envelope. Recognisers hold these by counted
// reference, push samples and take spectra through it, read the analyser directly (its RMS, and
// for the note tracker its sample buffer) and replace a holder rather than resize it.
//
// Threads: build one off the audio thread (the analyser allocates); afterwards it belongs to the
// recogniser that runs it on the render thread.

#include "analysis/STFT.h"
#include "recognition/SampleRateFamily.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

class GuitarSpectrumProcessor : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GuitarSpectrumProcessor>;

    static constexpr int numBins = 1024;

    /** A Welch-windowed analyser of windowLength samples on a PFFFT of fftLength points, taking
        a spectrum every hopLength samples. Throws std::invalid_argument when the analyser cannot
        be built for these sizes. */
    GuitarSpectrumProcessor (int windowLength, int fftLength, int hopLength);
    ~GuitarSpectrumProcessor() override;

    /** The holder a recogniser needs at a sample rate: windowAtBaseRate and fftAtBaseRate scaled
        for the rate's family, hop 256 K. Null when the rate belongs to no family. */
    static Ptr forSampleRate (int sampleRateHz, int windowAtBaseRate, int fftAtBaseRate);

    /** Bin width in Hz of this holder's spectra at a sample rate. */
    double getBinWidthHz (int sampleRateHz) const noexcept { return (double) sampleRateHz / (double) fftSize; }

    /** Feeds samples, multiplied by gain, to the analyser and counts them towards the hop. */
    void pushSamples (const float* samples, int numSamples, float gain) noexcept;

    /** True once a whole hop has arrived since the last spectrum was taken. */
    bool isHopComplete() const noexcept { return samplesSinceHop >= hopSize; }

    /** Samples still missing from the current hop, at least 1. */
    int getSamplesUntilHop() const noexcept { return juce::jmax (1, hopSize - samplesSinceHop); }

    /** Writes the analyser's newest magnitude spectrum (numBins values) to `spectrum`, keeps its
        square roots in `magnitudes` and starts the next hop. */
    void takeSpectrum (float* spectrum) noexcept;

    /** How much a frame's spectrum changed since the previous call: one minus the cosine
        similarity of the peak envelope of `spectrum` (numBins values) with the previous one's, 0
        while either envelope is empty. Keeps this envelope as the previous one. Render thread. */
    float measureEnvelopeChange (const float* spectrum) noexcept;

    std::unique_ptr<STFT> stft;
    int samplesSinceHop = 0;
    int hopSize = 0;
    int fftSize = 0;
    std::array<float, numBins> magnitudes {};
    std::array<float, numBins> previousEnvelope {};

private:
    std::array<float, numBins> envelope {}; // scratch of measureEnvelopeChange

    JUCE_DECLARE_NON_COPYABLE (GuitarSpectrumProcessor)
};
