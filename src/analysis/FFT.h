#pragma once

// A real FFT of one fixed size N behind one interface, with two back-ends that keep the same
// contract: PFFFT on the system's own core (what every analyser uses) and JuceFFT on
// juce::dsp::FFT. createFFT() makes one of them.
//
// Spectra are unnormalised: X_k = sum x[n] e^(-2 pi i k n / N).
//
// Threads: create an FFT off the audio thread (creation allocates). An FFT transforms in
// storage of its own, so one object must not be used by two threads at once; each owner keeps
// its own. Its transforms allocate nothing and take no lock of ours, so the owner may call them
// on the audio thread.

#include "analysis/AlignedBuffer.h"

#include <cstdint>
#include <memory>

class FFT
{
public:
    virtual ~FFT();

    /** Writes count magnitudes of the spectrum of N input samples: out[k] = 2 |X_k| for
        k = 1 .. count - 1, and out[0] = 2 sqrt (X_0^2 + X_N/2^2), DC and Nyquist sharing bin 0.
        A count of zero or less means N/2; entries from N/2 on, when asked for, are set to 0.
        An input of fewer than N floats leaves out untouched. */
    virtual void getMagnitudes (const AlignedBuffer& input, float* out, int count) = 0;

    /** The half-complex spectrum of N samples, brought to the scale of an 8192-point transform
        (s = 8192 / N): output[i] = s Re X_i for i < N/2, output[N/2] = s X_N/2,
        output[i] = s Im X_(N - i) for i > N/2. Buffers of fewer than N floats are left alone. */
    virtual void forwardTransform (const AlignedBuffer& input, AlignedBuffer& output) = 0;

    /** The inverse DFT, scaled by 1/N, of a half-complex spectrum laid out as forwardTransform
        writes it: it undoes the DFT but not the 8192 / N scale. JuceFFT leaves the output
        untouched (nothing needs it there). */
    virtual void inverseTransform (const AlignedBuffer& input, AlignedBuffer& output) = 0;

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return numBins; }

    /** N zeroed floats that belong to this object; an owner may fill it and hand it to the
        transforms instead of keeping an input buffer of its own. */
    AlignedBuffer& getInputBuffer() noexcept { return inputBuffer; }

protected:
    explicit FFT (int size);

    /** The number of magnitudes to compute for a requested count (see getMagnitudes). */
    int magnitudeCount (int requested) const noexcept;

    /** The scale of forwardTransform, 8192 / N in single precision. */
    float forwardScale() const noexcept { return 8192.0f / (float) size; }

private:
    const int size;
    const int numBins; // N/2 + 1
    AlignedBuffer inputBuffer;

    JUCE_DECLARE_NON_COPYABLE (FFT)
};

/** A new FFT of `size` points: a JuceFFT when useJuceFFT is set (N a power of two from 2 to
    2^30), else a PFFFT (N = 2^a * 3^b with a >= 5). nullptr when the back-end cannot transform
    that size. */
std::unique_ptr<FFT> createFFT (uint32_t size, bool useJuceFFT);
