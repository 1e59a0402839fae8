#pragma once

// One channel of the "Delay" effect: the block runs through a whole-sample delay line in comb
// form (UniversalFixedDelayLineFilter) with feedback and a slapback tap and the processed input
// at full level (blend 1):
//
//     p[t] = x[t] + feedback x p[t - d],    y[t] = p[t] + slapback x p[t - d]
//
// with d = delay time x the sample rate, truncated to whole samples (a product within 1/64 of a
// sample below a whole number counts as it, so that a knob's value stored as a float does not
// lose a sample), and never less than one sample, so the feedback always reads a sample already
// made. The line holds one second and a
// hundred samples at the rate the unit was set up for. What the line holds is bounded below full
// scale (loopLimit; the line bends samples beyond 95 % of it), so a feedback of 1 rings on without
// growing past it; quieter echoes are untouched.
//
// The effect's knobs reach the unit as atomics (Settings, owned by the effect, which outlives its
// units): each block reads them first and sets the line, so a change made on the message thread
// takes effect from the next block.
//
// Threads: made and set up on the message thread (setup() builds the chain and allocates the
// line); process() on the render thread, which never allocates, locks or throws.

#include "effects/ATKMonoUnit.h"
#include "effects/dsp/FilterChain.h"
#include "effects/dsp/UniversalFixedDelayLineFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ATKMonoDelay : public ATKMonoUnit
{
public:
    /** The effect's knobs the unit reads, each a normalised value already held to 0 .. 1. Written
        on the message thread, read on the render thread. */
    struct Settings
    {
        std::atomic<float> delayTime { 0.5f }; // of one second
        std::atomic<float> feedback { 0.25f };
        std::atomic<float> slapback { 0.0f };
    };

    /** Samples the line holds beyond one second. */
    static constexpr int extraLineSamples = 100;

    /** The bound of the line's processed samples: -0.09 dBFS. */
    static constexpr float loopLimit = 0.99f;

    explicit ATKMonoDelay (const Settings& settings);
    ~ATKMonoDelay() override;

    /** Builds the line for the rate (rate + extraLineSamples long, silent). Message thread. */
    void setup (int sampleRate) override;

    /** Applies the settings, then runs the block through the line. Render thread. */
    void process (const float* input, float* output, int numSamples) override;

    /** The delay a normalised delay time gives at a rate: delayTime x rate truncated (see above),
        held to 1 .. rate samples. */
    static int64_t delayInSamples (float delayTime, int sampleRate) noexcept;

    /** The line as the last block left it; null before setup(). */
    const ATK::UniversalFixedDelayLineFilter<float>* getLine() const noexcept;

private:
    struct Chain;

    const Settings& settings;
    std::unique_ptr<Chain> chain;
    int rate = 0;
};
