#include "engine/SmoothedGain.h"

#include <limits>

SmoothedGain::SmoothedGain (float initialTarget) noexcept
    : target (initialTarget)
{
}

void SmoothedGain::setTarget (float newTarget) noexcept
{
    target.store (newTarget, std::memory_order_relaxed);
    active.store (true, std::memory_order_release);
}

SmoothedGain::Walk::Walk (SmoothedGain& owner) noexcept
    : gain (owner),
      ramping (owner.active.load (std::memory_order_acquire))
{
}

float SmoothedGain::Walk::next() noexcept
{
    const float goal = gain.target.load (std::memory_order_relaxed);

    if (! ramping)
        return goal;

    const float distance = goal - gain.current;

    if (distance > -settleDistance && distance < settleDistance)
    {
        ramping = false;
        gain.active.store (false, std::memory_order_relaxed);
        gain.current = goal;
        return goal;
    }

    gain.current = goal * rampTargetWeight + gain.current * rampRetention;
    return gain.current;
}

void SmoothedGain::applyTo (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! active.load (std::memory_order_acquire))
    {
        // A settled factor: one multiplication per sample, which a factor of 1 and a buffer
        // marked silent do not need (a silent buffer stays marked so).
        const float factor = target.load (std::memory_order_relaxed);

        if (factor == 1.0f || (buffer.hasBeenCleared() && keepsSilence (factor)))
            return;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), factor, numSamples);

        return;
    }

    Walk walk (*this);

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
