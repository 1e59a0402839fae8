#pragma once

// The audio a chain of voice filters works on. TarvexAudio is the abstract block handed to
// TarvexFilter::process; TarvexWave is its time-domain kind (one float buffer with a cleared
// flag), TarvexSpectrum its spectral kind, which no built-in filter makes.
//
// A wave either owns its buffer (built with a channel and sample count: message thread, it
// allocates) or refers to a caller's buffer (built on a buffer: allocation-free for up to 32
// channels, usable on the render thread). Its operations allocate nothing.

#include <juce_audio_basics/juce_audio_basics.h>

class TarvexAudio
{
public:
    virtual ~TarvexAudio() = default;
};

/** A spectral block: the pass index a mixer sets and its length in samples. */
class TarvexSpectrum : public TarvexAudio
{
public:
    int passIndex = 0;
    int length = 0;
};

class TarvexWave : public TarvexAudio
{
public:
    /** An owned, cleared buffer; setNumSamples() up to this length never reallocates. */
    TarvexWave (int numChannels, int numSamples);

    /** Refers to the caller's buffer (its channels and length); the wave starts not clear. */
    explicit TarvexWave (juce::AudioBuffer<float>& other);

    /** Zeroes every channel unless already flagged clear, then flags it clear. */
    void clear() noexcept;

    /** False unless the other is a wave; copies (or zeroes, for a clear other) each common
        channel over this wave's length. */
    bool copyFrom (const TarvexAudio& other) noexcept;

    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getNumSamples() const noexcept { return buffer.getNumSamples(); }

    /** 0 when flagged clear, else the largest magnitude over all channels. */
    float getPeak() const noexcept;

    /** Adds the other wave's common channels (copies them while this wave is clear); nothing
        when the lengths differ or the other is clear. */
    void addFrom (const TarvexWave& other) noexcept;

    bool isClear() const noexcept { return buffer.hasBeenCleared(); }

    juce::AudioBuffer<float>& getBuffer() noexcept { return buffer; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }

    /** Sets the length of an owned wave without reallocating when it fits. */
    void setNumSamples (int numSamples) noexcept;

private:
    juce::AudioBuffer<float> buffer;
};
