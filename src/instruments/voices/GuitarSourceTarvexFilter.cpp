/*
 * Scales the samples already in the buffer in place by the gain ramp times the envelope level,
 * with the same factor for left and right.
 */
#include "instruments/voices/GuitarSourceTarvexFilter.h"

bool GuitarSourceTarvexFilter::processWave (int, int voiceReleasePosition, juce::AudioBuffer<float>& buffer, float,
                                            float) noexcept
{
    captureRelease (voiceReleasePosition);

    const int n = buffer.getNumSamples();
    float* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        const float scale = rampedGain (i, n) * envelopeLevel();
        if (left != nullptr)
            left[i] *= scale;
        if (right != nullptr)
            right[i] *= scale;
        // envelopeLevel() reads position, so it has to advance once per sample, after the level is
        // taken.
        ++position;
    }

    previousGain = gain;
    return true;
}
