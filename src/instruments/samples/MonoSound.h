#pragma once

// A sampled sound with one channel of signed 16-bit samples, as banks read from .tabfx files and
// the pad sample bank keep them. Samples are stored scaled by 32700 (not 32767) and converted
// back with the same divisor when played; values beyond the 16-bit range are clamped, never
// wrapped.
//
// Threads: as Sampler::Sound. readSamples() and applyGain() allocate or write: never on the
// render thread.

#include "instruments/samples/SamplerSound.h"

#include <vector>

class MonoSound : public Sampler::Sound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MonoSound>;

    /** Float full scale in 16-bit units. */
    static constexpr float sampleScale = 32700.0f;

    MonoSound() = default;

    const int16_t* getInt16Data() const override { return samples.empty() ? nullptr : samples.data(); }
    int getNumChannels() const override { return 1; }
    int getNumSamples() const override { return numSamples; }

    /** Reads numSamples frames of the reader's first channel from startSample (a negative start
        gives that many leading zeros; frames the reader lacks are zero) and stores each value x
        as floor (x * 32700 + 0.5), clamped to the 16-bit range. */
    void readSamples (juce::AudioFormatReader& reader, juce::int64 startSample, int count) override;

    /** Writes nothing: a mono bank is saved from its encoded data block. */
    void writeSamples (juce::AudioFormatWriter&) override {}

    /** Largest |s| in 16-bit units (up to 32768); 0 when empty. */
    float getPeak() const override;

    /** Every sample s becomes floor (s * gain + 0.5), clamped to the 16-bit range. */
    void applyGain (float gain) override;

    /** Replaces the samples (numSamples follows). */
    void setSamples (std::vector<int16_t> newSamples);

    /** Rounds a float in 16-bit units to a sample: floor (x + 0.5) clamped to the 16-bit range. */
    static int16_t toSample (double value) noexcept;

private:
    std::vector<int16_t> samples;
};
