#pragma once

// A sampled sound whose samples are float channels (any count; usually two), as .tabfx banks
// with stereo sounds keep them.
//
// Threads: as Sampler::Sound. readSamples() allocates: never on the render thread.

#include "instruments/samples/SamplerSound.h"

#include <memory>

class StereoSound : public Sampler::Sound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StereoSound>;

    /** The largest block writeSamples() hands to the writer at once. */
    static constexpr int writeBlockFrames = 12288;

    /** A first sample louder than this counts as an abrupt start. */
    static constexpr float abruptStartLevel = 0.01f;
    static constexpr int abruptStartFadeIn = 100;

    StereoSound() = default;

    /** A channel for writing (channel 0 for an index beyond the channels); null without samples.
        Marks the samples as not clear. */
    float* getChannelData (int channel) override;

    int getNumChannels() const override { return buffer != nullptr ? buffer->getNumChannels() : 0; }
    int getNumSamples() const override { return buffer != nullptr ? buffer->getNumSamples() : numSamples; }

    /** Reads numSamples frames of every reader channel from startSample into a new buffer
        (samples that are not finite become 0); a channel whose first sample is louder than 0.01
        sets fadeInSamples to 100. */
    void readSamples (juce::AudioFormatReader& reader, juce::int64 startSample, int count) override;

    /** Writes the whole buffer in blocks of at most writeBlockFrames frames. */
    void writeSamples (juce::AudioFormatWriter& writer) override;

    /** Largest |x| over all channels and frames; 0 without samples. */
    float getPeak() const override;

    /** Nothing for a gain of exactly 1 or without samples; 0 clears; otherwise scales. */
    void applyGain (float gain) override;

    /** The samples for reading, or null. */
    const juce::AudioBuffer<float>* getBuffer() const noexcept { return buffer.get(); }

    /** Replaces the samples (numSamples follows). */
    void setBuffer (std::unique_ptr<juce::AudioBuffer<float>> newBuffer);

private:
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
};
