#pragma once

// A gain control that glides to each new value instead of jumping, so that turning the amp,
// instrument, mix and master controls does not click. Every sample the current factor moves a
// fixed fraction of the way to the target (a one-pole ramp whose coefficients do not depend on
// the sample rate) and snaps to the target once it is within 0.001 of it; from then on the
// smoother is inactive and the factor is the target itself until the next change.
//
// Threads: setTarget() on the message thread (a control change); everything else on the render
// thread. The target and the active flag are atomics; the current value belongs to the render
// thread. A new value takes effect from the next buffer the smoother walks.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class SmoothedGain
{
public:
    /** Per-sample ramp coefficients: current := target x rampTargetWeight + current x rampRetention. */
    static constexpr float rampRetention = 0.9985763f;
    static constexpr float rampTargetWeight = 0.0014237165f; // 1 - rampRetention in single precision
    static constexpr float settleDistance = 0.001f;

    /** Starts at 0 and active, so the first buffers ramp up to the initial target. */
    explicit SmoothedGain (float initialTarget) noexcept;

    /** A control's new value: stores it and starts a ramp towards it. Message thread. */
    void setTarget (float newTarget) noexcept;

    float getTarget() const noexcept { return target.load (std::memory_order_relaxed); }
    bool isActive() const noexcept { return active.load (std::memory_order_relaxed); }
    float getCurrent() const noexcept { return current; }

    //==============================================================================
    /** One walk over a buffer: reads the active flag once at its start, then hands out one
        factor per sample. A walk that settles stays inactive for the rest of its buffer. */
    class Walk
    {
    public:
        explicit Walk (SmoothedGain& owner) noexcept;

        /** The factor for the next sample (the target is read for every sample). */
        float next() noexcept;

    private:
        SmoothedGain& gain;
        bool ramping;
    };

    /** Multiplies the buffer by the factors, channel 0 first, then channel 1 and so on; the ramp
        carries on from one channel to the next. Render thread. */
    void applyTo (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Whether multiplying silence by this factor leaves exactly silence (positive zeros). */
    static bool keepsSilence (float factor) noexcept;

private:
    std::atomic<float> target;
    std::atomic<bool> active { true };
    float current = 0.0f;
};
