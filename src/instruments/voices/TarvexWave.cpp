/*
 * Holds a block of time-domain audio and uses the JUCE buffer's cleared flag to skip work on
 * silence. Copying and mixing look at the flags of both waves to choose between copying, adding,
 * zeroing and doing nothing. Writing through the buffer drops the flag, so it has to be read
 * before the first write of an operation.
 */
#include "instruments/voices/TarvexWave.h"

TarvexWave::TarvexWave (int numChannels, int numSamples)
    : buffer (numChannels, 0)
{
    // Sized by setSize() itself, so that later setSize() calls up to this length, which round
    // lengths up, find the storage large enough and never reallocate.
    buffer.setSize (numChannels, numSamples);
    buffer.clear();
}

TarvexWave::TarvexWave (juce::AudioBuffer<float>& other)
    : buffer (other.getArrayOfWritePointers(), other.getNumChannels(), other.getNumSamples())
{
}

void TarvexWave::clear() noexcept
{
    buffer.clear(); // does nothing when already flagged clear, and flags it
}

bool TarvexWave::copyFrom (const TarvexAudio& other) noexcept
{
    const auto* wave = dynamic_cast<const TarvexWave*> (&other);

    if (wave == nullptr)
        return false;

    const int channels = juce::jmin (getNumChannels(), wave->getNumChannels());
    const int samples = juce::jmin (getNumSamples(), wave->getNumSamples());

    if (! wave->isClear())
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, wave->buffer, c, 0, samples);
    }
    else if (! isClear())
    {
        // Zeroing through the write pointer drops the cleared flag, as it must: channels beyond
        // the common ones may still hold audio.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c), getNumSamples());
    }

    return true;
}

float TarvexWave::getPeak() const noexcept
{
    if (isClear())
        return 0.0f;

    float peak = 0.0f;
    for (int c = 0; c < getNumChannels(); ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), getNumSamples());
        // A range of -0.8 to 0.5 gives 0.8.
        peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
    }
    return peak;
}

void TarvexWave::addFrom (const TarvexWave& other) noexcept
{
    if (other.getNumSamples() != getNumSamples() || other.isClear())
        return;

    const int channels = juce::jmin (getNumChannels(), other.getNumChannels());
    // Read before the loop, because the first copyFrom() drops the flag and a second channel would
    // then take the adding path.
    const bool wasClear = isClear();

    for (int c = 0; c < channels; ++c)
    {
        if (wasClear)
            buffer.copyFrom (c, 0, other.buffer, c, 0, getNumSamples());
        else
            buffer.addFrom (c, 0, other.buffer, c, 0, getNumSamples());
    }
}

void TarvexWave::setNumSamples (int numSamples) noexcept
{
    buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
}
