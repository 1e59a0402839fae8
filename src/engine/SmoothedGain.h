#pragma once

// A gain control that glides to each new value instead of jumping, so that turning the amp,
// instrument, mix and master controls does not click. Every sample the current factor moves a
// fixed fraction of the way to the target (a one-pole ramp whose coefficients do not depend on
// the sample rate) and snaps to the target once it is within 0.001 of it; from then on the factor
// is the target itself until the next change.
//
// Threads: setTarget() on any thread (a control change); everything else on the render thread.
// The target is an atomic; the current factor belongs to the render thread. A walk over a buffer
// reads the target once, at its start, and compares it with the current factor: when they differ
// the walk ramps from the current factor, and only when they are equal is the factor settled. So
// a new value always arrives through its ramp, from the next buffer walked after it was set,
// whenever the render thread happens to read it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class SmoothedGain
{
public:
    /** Per-sample ramp coefficients: current := target x rampTargetWeight + current x rampRetention. */
    static constexpr float rampRetention = 0.9985763f;
    static constexpr float rampTargetWeight = 0.0014237165f; // 1 - rampRetention in single precision
    static constexpr float settleDistance = 0.001f;

    /** Starts at 0, so the first buffers ramp up to the initial target. */
    explicit SmoothedGain (float initialTarget) noexcept;

    /** A control's new value: stores it; the next walk ramps towards it. Any thread. */
    void setTarget (float newTarget) noexcept;

    /** The value last set. Any thread. */
    float getTarget() const noexcept { return target.load (std::memory_order_relaxed); }

    /** Whether the current factor still differs from the target. Render thread. */
    bool isActive() const noexcept { return current != getTarget(); }

    /** The factor the last walk ended on. Render thread. */
    float getCurrent() const noexcept { return current; }

    //==============================================================================
    /** One walk over a buffer: reads the target once at its start, then hands out one factor per
        sample. Render thread. */
    class Walk
    {
    public:
        explicit Walk (SmoothedGain& owner) noexcept;

        /** False when the factor is settled on this walk's target: every sample gets the same. */
        bool ramps() const noexcept { return ramping; }

        /** The factor for the next sample. A walk that settles stays settled for the rest of its
            buffer. */
        float next() noexcept;

    private:
        SmoothedGain& gain;
        const float goal;
        bool ramping;
    };

    /** Multiplies the buffer by the factors, channel 0 first, then channel 1 and so on; the ramp
        carries on from one channel to the next. Render thread. */
    void applyTo (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Whether multiplying silence by this factor leaves exactly silence (positive zeros). */
    static bool keepsSilence (float factor) noexcept;

private:
    std::atomic<float> target;
    float current = 0.0f; // render thread
};
