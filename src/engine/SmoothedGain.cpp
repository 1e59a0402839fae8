#include "engine/SmoothedGain.h"

#include <limits>

SmoothedGain::SmoothedGain (float initialTarget) noexcept
    : target (initialTarget)
{
}

void SmoothedGain::setTarget (float newTarget) noexcept
{
    target.store (newTarget, std::memory_order_relaxed);
}

SmoothedGain::Walk::Walk (SmoothedGain& owner) noexcept
    : gain (owner),
      goal (owner.getTarget()),
      ramping (goal != owner.current)
{
}

float SmoothedGain::Walk::next() noexcept
{
    if (! ramping)
        return gain.current;

    const float distance = goal - gain.current;

    if (distance > -settleDistance && distance < settleDistance)
    {
        ramping = false;
        gain.current = goal;
        return goal;
    }

    gain.current = goal * rampTargetWeight + gain.current * rampRetention;
    return gain.current;
}

void SmoothedGain::applyTo (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    Walk walk (*this);

    if (! walk.ramps())
    {
        // A settled factor: one multiplication per sample, which a factor of 1 and a buffer
        // marked silent do not need (a silent buffer stays marked so).
        const float factor = walk.next();

        if (factor == 1.0f || (buffer.hasBeenCleared() && keepsSilence (factor)))
            return;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), factor, numSamples);

        return;
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            samples[i] *= walk.next();
    }
}

bool SmoothedGain::keepsSilence (float factor) noexcept
{
    // Zero times a finite factor that is not negative is zero itself, sign and all.
    return factor >= 0.0f && factor <= std::numeric_limits<float>::max();
}
