#include "effects/convolution/FloatBufferSource.h"

#include <algorithm>

FloatBufferSource::FloatBufferSource (const FloatBuffer::Ptr* bufferToPlay)
    : buffer (bufferToPlay)
{
}

void FloatBufferSource::prepareToPlay (int, double)
{
    position = 0;
}

void FloatBufferSource::releaseResources()
{
    position = 0;
}

void FloatBufferSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto* out = info.buffer;
    const int requested = std::max (0, info.numSamples);

    if (out == nullptr || requested == 0 || out->getNumChannels() == 0)
        return;

    const auto* source = buffer != nullptr ? buffer->get() : nullptr;
    const int available = source != nullptr ? (int) source->samples.size() - position : 0;
    const int count = std::clamp (available, 0, requested);

    if (count > 0)
    {
        out->copyFrom (0, info.startSample, source->samples.data() + position, count);
        position += count;
    }

    for (int channel = 1; channel < out->getNumChannels(); ++channel)
        out->clear (channel, info.startSample, requested);

    if (count < requested)
        out->clear (0, info.startSample + count, requested - count);
}
