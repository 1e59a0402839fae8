#pragma once

// A sample bank whose sounds are computed: for each pitch a smooth amplitude spectrum in which
// every harmonic is a narrow Gaussian band (fillHarmonicSpectrum), every bin gets a random phase,
// and one inverse real FFT of 262,144 points turns it into a long waveform that loops without a
// seam (generateSound). Played with two read heads at random positions such a waveform sounds
// like a wide ensemble.
//
// Threads: a bank is filled on one thread (the pad synthesizer's generation thread) and not
// changed after it is handed over. Generation allocates and takes tens of milliseconds per pitch:
// never on the render thread.

#include "instruments/samples/SampleBank.h"

#include <vector>

class PadSampleBank : public SampleBank
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PadSampleBank>;

    static constexpr int numBins = 131072;
    static constexpr int fftSize = 2 * numBins;
    static constexpr double generatedRate = 44100.0;
    static constexpr int numHarmonics = 500;
    static constexpr int fadeInSamples = 1000;

    PadSampleBank();

    /** The frequency in Hz of a fractional MIDI pitch, as the bank's sounds and the synth's voices
        tune it. */
    static double frequencyOfPitch (double pitch) noexcept;

    /** Fills the spectrum with the harmonic bands of a pitch, peak 1. */
    void fillHarmonicSpectrum (int pitch);

    /** Turns the current spectrum into a MonoSound for the pitch and appends it to the sounds. */
    void generateSound (int pitch);

    /** Bin k stands for k * 44100 / fftSize Hz. */
    std::vector<float> spectrum;

    /** The envelope each generated sound gets a copy of. */
    BreakpointEnvelope envelope;

    /** Seeds the phase source (by default it is seeded randomly). */
    void setSeed (juce::int64 seed) { random.setSeed (seed); }

private:
    juce::Random random;
};
