#pragma once

// Measures the frequency response of the rack. While a probe is attached to the player, the
// rack hears a train of unit impulses, one every 4096 samples, in place of the instrument input;
// the probe records the rack's output and, once 4096 samples have followed an impulse, takes the
// magnitude spectrum of exactly those samples. The host hears silence meanwhile.
//
// Works with blocks of any length up to ringSamples - periodSamples: an impulse lands at its
// offset inside the block in which it falls due, and a measurement is taken at the end of the
// block in which its 4096 samples are complete.
//
// Threads: made and dropped on the message thread; the FFT and the spectrum are made by the
// constructor, so the render thread never allocates. startBlock() and endBlock() run on the
// render thread. The UI reads the spectrum without a lock: a read that overlaps a measurement
// may mix two spectra, which a display can live with.

#include "analysis/FFT.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

class ImpulseProbe : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ImpulseProbe>;

    static constexpr int periodSamples = 4096; // impulse spacing, also the transform size
    static constexpr int ringSamples = 8192;   // output history
    static constexpr int spectrumSize = 2048;
    static constexpr int measuredBins = 2047;
    static constexpr int longestBlock = ringSamples - periodSamples;

    ImpulseProbe();
    ~ImpulseProbe() override;

    //==============================================================================
    /** Probe start: silences the block's input copy and puts the impulse that falls due in this
        block, if any, at its offset (on channels 0 and 1). Blocks longer than longestBlock
        are silenced but carry no impulse. Render thread. */
    void startBlock (juce::AudioBuffer<float>& inputCopy, int numSamples) noexcept;

    /** Probe end: records the block's output (channel 0), measures when a period is complete,
        then silences the output. Render thread. */
    void endBlock (juce::AudioBuffer<float>& output, int numSamples) noexcept;

    //==============================================================================
    /** The magnitudes of bins 0 to 2046 of the latest measurement (zeros before the first);
        spectrumSize floats. Any thread. */
    const float* getSpectrum() const noexcept { return spectrum.get(); }

    /** How many measurements have been taken. Any thread. */
    int getNumMeasurements() const noexcept { return measurements.load(); }

    /** Samples since the latest impulse. */
    int getImpulseCounter() const noexcept { return impulseCounter; }

private:
    void measure() noexcept;

    std::unique_ptr<FFT> fft;
    std::unique_ptr<float[]> spectrum;
    std::array<float, ringSamples> ring {};
    int ringIndex = 0;
    int impulseCounter = 0;
    std::atomic<int> measurements { 0 };

    JUCE_DECLARE_NON_COPYABLE (ImpulseProbe)
};
