#pragma once

// The FFT back-end on juce::dsp::FFT, for power-of-two sizes. It keeps the contract of the
// FFT interface (2 |X_k| magnitudes, the same half-complex layout and scale) so that it can
// stand in for PFFFT wherever a caller asks for it; its inverseTransform does nothing. It runs
// JUCE's complex transform on buffers it owns, so no call allocates (JUCE's real-only entry
// points take scratch from the stack or, for large sizes, the heap).
//
// Threads: as FFT: one thread at a time. A transform takes only juce::dsp::FFT's own spin
// lock, which nothing else ever holds since the object is not shared.

#include "analysis/FFT.h"

#include <juce_dsp/juce_dsp.h>

class JuceFFT : public FFT
{
public:
    /** size must be a power of two of at least 2 (createFFT checks). */
    explicit JuceFFT (int size);
    ~JuceFFT() override;

    void getMagnitudes (const AlignedBuffer& input, float* out, int count) override;
    void forwardTransform (const AlignedBuffer& input, AlignedBuffer& output) override;
    void inverseTransform (const AlignedBuffer& input, AlignedBuffer& output) override;

private:
    using Complex = juce::dsp::Complex<float>;

    /** frequencyDomain := the DFT of the first N floats of input. */
    void transform (const float* input) noexcept;

    juce::dsp::FFT fft;
    juce::HeapBlock<Complex> timeDomain, frequencyDomain;

    JUCE_DECLARE_NON_COPYABLE (JuceFFT)
};
