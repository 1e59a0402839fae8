#pragma once

// One sampled sound of a sample bank, known to the rest of the program as Sampler::Sound: a
// recorded or generated waveform with the key range, velocity range, MIDI channel, loop points,
// tuning and amplitude envelope under which it plays. Two kinds exist: MonoSound (one channel of
// 16-bit samples) and StereoSound (float channels).
//
// Threads: sounds are built and filled on the message thread or on a generation thread and are
// read-only once handed to a bank that voices play (applyGain() aside). The render thread only
// reads them. Reference counts are atomic; the last holder destroys the sound.

#include "instruments/samples/BreakpointEnvelope.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace Sampler
{
class Sound : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Sound>;

    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultFadeOutSamples = 4410; // a tenth of a second at 44.1 kHz
    static constexpr int unboundedVelocity = 127;      // a highVelocity at or above it has no upper bound

    Sound() = default;
    ~Sound() override = default;

    /** One channel of float samples for writing, or null when the sound keeps none. */
    virtual float* getChannelData (int channel) { return nullptr; }

    /** The 16-bit samples, or null when the sound keeps none. */
    virtual const int16_t* getInt16Data() const { return nullptr; }

    virtual int getNumChannels() const = 0;
    virtual int getNumSamples() const = 0;

    /** Replaces the samples with numSamples frames read from the reader at startSample. */
    virtual void readSamples (juce::AudioFormatReader& reader, juce::int64 startSample, int numSamples) = 0;

    /** Writes the samples through the writer (where the kind supports it). */
    virtual void writeSamples (juce::AudioFormatWriter& writer) = 0;

    /** The largest absolute sample value in the kind's own units. */
    virtual float getPeak() const = 0;

    virtual void applyGain (float gain) = 0;

    /** True when the key lies in [lowKey, highKey] and the velocity in the velocity range
        (highVelocity 0 = any velocity; 127 or more = no upper bound). */
    bool appliesToNote (int key, int velocity) const noexcept;

    /** True when the sound's channel is 0 (every channel) or equals the channel. */
    bool appliesToChannel (int midiChannel) const noexcept { return channel == 0 || channel == midiChannel; }

    /** Frequency in Hz of the recorded pitch (rootKey lowered by tuneCents). */
    double getRecordedFrequency() const noexcept;

    double sampleRate = defaultSampleRate;
    int32_t rootKey = 0;
    int32_t tuneCents = 0;
    int32_t highKey = 0;
    int32_t lowKey = 0;
    int32_t channel = 0;
    int32_t lowVelocity = 0;
    int32_t highVelocity = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0; // 0 = no loop
    int32_t auxValue = 0;
    int32_t numSamples = 0;
    int32_t fadeInSamples = 0;
    int32_t fadeOutSamples = defaultFadeOutSamples;
    BreakpointEnvelope envelope;

private:
    JUCE_DECLARE_NON_COPYABLE (Sound)
};
} // namespace Sampler
