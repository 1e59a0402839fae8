#include "effects/convolution/FloatBuffer.h"
#include "effects/convolution/FloatBufferSource.h"

#include <algorithm>
#include <cmath>

FloatBuffer::Ptr floatBufferFromChannel (const juce::AudioBuffer<float>* response, int channel)
{
    if (response == nullptr || channel < 0 || response->getNumSamples() <= 0 || channel >= response->getNumChannels())
        return nullptr;

    const float* samples = response->getReadPointer (channel);
    return new FloatBuffer (std::vector<float> (samples, samples + response->getNumSamples()));
}

FloatBuffer::Ptr resampleFloatBuffer (FloatBuffer::Ptr buffer, double sourceRate, double targetRate)
{
    if (buffer == nullptr)
        return nullptr;

    if (std::abs (targetRate - sourceRate) < sameRateTolerance)
        return buffer;

    if (! (std::isfinite (sourceRate) && std::isfinite (targetRate) && sourceRate > 0.0 && targetRate > 0.0))
        return nullptr;

    const double ratio = sourceRate / targetRate;
    const double exactLength = std::ceil ((double) buffer->samples.size() / ratio);
    const auto length = (int) std::min (exactLength, (double) maxResponseSamples);

    FloatBuffer::Ptr result (new FloatBuffer (std::vector<float> ((size_t) length, 0.0f)));

    FloatBufferSource source (&buffer);
    juce::ResamplingAudioSource resampler (&source, false, 1);
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (resampleBlockSamples, targetRate);

    juce::AudioBuffer<float> block (1, resampleBlockSamples);
    int produced = 0;

    while (produced < length)
    {
        const int count = std::min (resampleBlockSamples, length - produced);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, count));
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + count, result->samples.data() + produced);
        produced += count;
    }

    resampler.releaseResources();
    return result;
}
