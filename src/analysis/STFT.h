#pragma once

// The short-time spectrum analyser. It keeps the newest samples of one mono stream in a sliding
// buffer, reports their RMS level, and on request windows the newest window-length samples,
// zero-pads them to the transform length and returns the magnitudes 2 |X_k| of the first bins of
// their FFT (no normalisation by the window or by N; bin 0 combines the DC and Nyquist terms).
// It has no hop of its own: the owner pushes samples as they arrive and asks for a spectrum
// whenever it wants one.
//
// The sample buffer holds C samples, oldest first and newest last: twice the window length when
// the window is shorter than 2048 samples, else the window length. Its owner (the note tracker)
// may read the newest samples directly through getSampleBuffer().
//
// Threads: build an analyser off the audio thread (every buffer is allocated there). After that
// pushSamples, getMagnitudeSpectrum and getRMS allocate nothing and take no lock, for use on the
// audio thread; an analyser is used by one thread at a time (the recognition's under its lock).

#include "analysis/AlignedBuffer.h"
#include "analysis/FFT.h"

#include <cstdint>
#include <memory>

class STFT
{
public:
    /** Windows shorter than this are kept twice over in the sample buffer. */
    static constexpr uint32_t doubledBelowSamples = 2048;

    static constexpr uint32_t minWindowLength = 2;
    static constexpr uint32_t maxWindowLength = 65535;

    /** An analyser of windows of windowLength samples (2 to 65535) of the given WindowKind,
        zero-padded to transform transformLength points (at least the window length, and a size
        the chosen FFT back-end transforms: see createFFT). Throws std::invalid_argument with the
        reason when these do not hold. */
    STFT (uint32_t windowLength, uint32_t transformLength, int32_t windowKind, bool useJuceFFT);
    virtual ~STFT();

    /** RMS of the whole sample buffer: squares in single precision, summed in double. */
    virtual float getRMS() const;

    /** Appends count samples, each multiplied by gain, dropping as many of the oldest. A push of
        more samples than the buffer holds is dropped whole and changes nothing. */
    virtual void pushSamples (const float* samples, uint32_t count, float gain);

    /** Writes binCount magnitudes of the newest window's spectrum to out. Bins from N/2 on, when
        asked for, are written as 0; a count of zero or less writes nothing. */
    virtual void getMagnitudeSpectrum (float* out, int32_t binCount);

    /** The C samples of the sliding buffer, oldest first: the newest is the last. */
    const AlignedBuffer& getSampleBuffer() const noexcept { return sampleBuffer; }

    int32_t getWindowKind() const noexcept { return windowKind; }
    int getWindowLength() const noexcept { return window.size(); }
    int getTransformLength() const noexcept { return transform->getSize(); }

private:
    int32_t windowKind;
    std::unique_ptr<FFT> transform;
    AlignedBuffer window;
    AlignedBuffer transformInput; // the windowed frame; its zero padding is never written
    AlignedBuffer sampleBuffer;
    bool doubled; // the sample buffer holds two window lengths

    JUCE_DECLARE_NON_COPYABLE (STFT)
};
