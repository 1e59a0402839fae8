#pragma once

// One voice of the "Chorus" effect: the block read through a delay line whose delay wanders. White
// noise, smoothed and bounded by the ladder stage (MyLowpassFilter: a few hertz, output within
// -0.99 .. 0.99) and scaled by an offset-volume stage, is the delay in samples:
//
//     delay = V x (1 + n),   V = depth factor x Depth (ms) x rate / 1000
//
// read fractionally by a variable delay line (maxDelay = rate / 16 samples, 62.5 ms), which
// takes every delay within 1 sample .. its history. The voice is the delayed input alone, with no
// dry part. The three voices differ by their factors (left 0.6796 of the depth and 1.1516 of the
// rate, centre 1 and 1, right 1.2817 and 0.9571) and by where they start in the noise sequence:
// all three generators start from the same seed, and setup() skips floor (100 x sqrt (voice))
// draws (0, 100 and 141 for left, centre and right).
//
// Depth and rate reach the voice as atomics (Settings, owned by the effect, which outlives its
// units), read at each block's start; the ladder recomputes its tangent only when the rate
// changed.
//
// Threads: made and set up on the message thread (setup() builds the chain and allocates the
// line); process() on the render thread, which never allocates, locks or throws.

#include "effects/ATKMonoUnit.h"
#include "effects/dsp/FilterChain.h"
#include "effects/dsp/MyLowpassFilter.h"
#include "effects/dsp/OffsetVolumeFilter.h"
#include "effects/dsp/UniversalVariableDelayLineFilter.h"
#include "effects/dsp/WhiteNoiseGeneratorFilter.h"

#include <atomic>
#include <memory>

class ATKMonoChorus : public ATKMonoUnit
{
public:
    /** Which voice a unit is; the value is its place in the noise sequence. */
    enum class Voice
    {
        left = 0,
        centre = 1,
        right = 2
    };

    /** The effect's knobs the voices read, each a normalised value already held to 0 .. 1. Written
        on the message thread, read on the render thread. */
    struct Settings
    {
        std::atomic<float> depth { 0.5f };
        std::atomic<float> rate { 0.2f };
    };

    /** Depth D = 1 + 19 v ms and rate R = 0.1 + 2.4 v Hz of the knobs' values. */
    static float depthMilliseconds (float v) noexcept { return 1.0f + 19.0f * v; }
    static float rateHertz (float v) noexcept { return 0.1f + 2.4f * v; }

    /** The history of a voice's line at a rate: rate / 16 samples. */
    static int maxDelayFor (int sampleRate) noexcept { return sampleRate / 16; }

    ATKMonoChorus (Voice voice, const Settings& settings);
    ~ATKMonoChorus() override;

    /** Builds the voice's chain for the rate, silent, and skips its share of the noise sequence.
        Message thread. */
    void setup (int sampleRate) override;

    /** Applies the settings, then reads the block through the wandering delay. Render thread. */
    void process (const float* input, float* output, int numSamples) override;

    /** V, the delay in samples at the middle of the wandering, for a depth knob value. */
    float depthSamples (float depth) const noexcept;

    /** The smoothing cutoff in Hz for a rate knob value. */
    float smoothingCutoff (float rate) const noexcept;

    Voice getVoice() const noexcept { return voice; }

private:
    struct Chain;

    const Voice voice;
    const Settings& settings;
    std::unique_ptr<Chain> chain;
    int sampleRate = 0;
};
