#include "engine/SmoothedGain.h"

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
    Walk walk (*this);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            samples[i] *= walk.next();
    }
}
