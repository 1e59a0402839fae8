/*
 * Keeps a sound's float channels in one owned buffer, which readSamples() replaces through
 * setBuffer() so that the frame count follows. The other methods work on that buffer and treat a
 * missing one as silence or as nothing to do.
 */
#include "instruments/samples/StereoSound.h"

#include <cmath>

float* StereoSound::getChannelData (int channel)
{
    if (buffer == nullptr || buffer->getNumChannels() == 0)
        return nullptr;

    // A channel the buffer lacks falls back to the first, so mono audio can serve a request for a
    // right channel.
    if (channel < 0 || channel >= buffer->getNumChannels())
        channel = 0;

    return buffer->getWritePointer (channel); // drops the cleared flag
}

void StereoSound::readSamples (juce::AudioFormatReader& reader, juce::int64 startSample, int count)
{
    count = juce::jmax (0, count);
    auto fresh = std::make_unique<juce::AudioBuffer<float>> ((int) reader.numChannels, count);
    // New buffer memory is not initialised; clearing it keeps frames the read does not fill
    // silent.
    fresh->clear();
    reader.read (fresh.get(), 0, count, startSample, true, true);

    // A file's damaged frames must not reach a voice as NaN or infinity: they become silence.
    for (int c = 0; c < fresh->getNumChannels(); ++c)
        for (auto *x = fresh->getWritePointer (c), *end = x + count; x != end; ++x)
            if (! std::isfinite (*x))
                *x = 0.0f;

    // Must precede the loop below, which looks at the new buffer.
    setBuffer (std::move (fresh));

    for (int c = 0; c < buffer->getNumChannels(); ++c)
        if (count > 0 && std::abs (buffer->getSample (c, 0)) > abruptStartLevel)
            fadeInSamples = abruptStartFadeIn;
}

void StereoSound::writeSamples (juce::AudioFormatWriter& writer)
{
    if (buffer == nullptr)
        return;

    const int total = buffer->getNumSamples();

    for (int start = 0; start < total; start += writeBlockFrames)
        writer.writeFromAudioSampleBuffer (*buffer, start, juce::jmin (writeBlockFrames, total - start));
}

float StereoSound::getPeak() const
{
    if (buffer == nullptr || buffer->getNumChannels() == 0 || buffer->getNumSamples() == 0)
        return 0.0f;
    return buffer->getMagnitude (0, buffer->getNumSamples());
}

void StereoSound::applyGain (float gain)
{
    if (buffer == nullptr || buffer->getNumChannels() == 0 || gain == 1.0f)
        return;

    // Already silent, so no gain can change it.
    if (buffer->hasBeenCleared())
        return;

    // clear() also sets the cleared flag, which lets later gain calls return early.
    if (gain == 0.0f)
        buffer->clear();
    else
        buffer->applyGain (gain);
}

void StereoSound::setBuffer (std::unique_ptr<juce::AudioBuffer<float>> newBuffer)
{
    buffer = std::move (newBuffer);
    numSamples = buffer != nullptr ? (int32_t) buffer->getNumSamples() : 0;
}
