#pragma once

// One channel of an impulse response as a shared float array, and the two steps that bring a
// response to the host's rate: taking a channel out of a response buffer, and resampling it with
// JUCE's resampler (played through FloatBufferSource).
//
// Threads: message thread (everything here allocates). A FloatBuffer is shared by reference
// count; the last holder frees it.

#include "effects/convolution/ImpulseResponseLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

class FloatBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FloatBuffer>;

    FloatBuffer() = default;
    explicit FloatBuffer (std::vector<float> initialSamples)
        : samples (std::move (initialSamples))
    {
    }

    std::vector<float> samples;

private:
    JUCE_DECLARE_NON_COPYABLE (FloatBuffer)
};

/** Rates closer than this (Hz) count as the same: no resampling. */
constexpr double sameRateTolerance = 1.0e-7;

/** The resampler pulls its source in blocks of this many samples. */
constexpr int resampleBlockSamples = 8192;

/** A new buffer with a copy of channel `channel` of the response; null when the response is
    null, has no samples, or has no such channel. */
FloatBuffer::Ptr floatBufferFromChannel (const juce::AudioBuffer<float>* response, int channel);

/** The buffer's samples at targetRate: the same buffer when the two rates differ by less than
    sameRateTolerance; otherwise a new buffer of ceil (n x targetRate / sourceRate) samples (at
    most maxResponseSamples) resampled with juce::ResamplingAudioSource. Null for a null buffer
    and for a rate that is not positive and finite. */
FloatBuffer::Ptr resampleFloatBuffer (FloatBuffer::Ptr buffer, double sourceRate, double targetRate);
