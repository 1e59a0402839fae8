#pragma once

// An audio source that plays one FloatBuffer once, into channel 0, then silence: the input of the
// resampler that brings a response to the host's rate.
//
// Threads: message thread (used only while a response is prepared).

#include "effects/convolution/FloatBuffer.h"

class FloatBufferSource : public juce::AudioSource
{
public:
    /** Plays *bufferToPlay, which must outlive the source. */
    explicit FloatBufferSource (const FloatBuffer::Ptr* bufferToPlay);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;

    /** Copies the next samples into channel 0 of the requested range, clears the other channels
        over it (unless the buffer is marked clear) and clears what is left of the range once the
        samples run out. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    const FloatBuffer::Ptr* buffer;
    int position = 0; // next sample to play

    JUCE_DECLARE_NON_COPYABLE (FloatBufferSource)
};
