#pragma once

// "Flanger": a parabolic sweep moves a fractional delay between a minimum and a maximum over two
// ring buffers of ringSamples samples (left and right); the delayed signal is fed back into the
// rings and subtracted from the dry signal. For each sample, with the sweep phase running from -1
// to 1 and starting at 0 (the longest delay):
//
//     ring[i] = feedbackGain x f + x            (the rings are written backwards)
//     delay = baseDelay + sweepDepth x (1 - phase^2),  read with linear interpolation -> f
//     out = dryGain x x - wetGain x f
//
// One sweep takes 10^(2 - 3 rate) seconds (rate = 0.6 v of the "rate" knob; none below 0.01,
// where the sweep holds at phase 0); the delays last as long at every host rate: the longest is
// 2000 x depth^2 samples at 44.1 kHz (depth = 0.5 v of the "depth" knob), at most 500 samples
// there (11.3 ms), scaled with the rate up to 768 kHz, and "min delay" (1 by default) sets how
// much of it the sweep spans. feedbackGain = 1.9 x feedback - 0.95 with feedback = 0.334 v + 0.1
// of the hidden "feedback" knob. The defaults sweep over 12.6 s between 0 and 2.83 ms (125
// samples at 44.1 kHz).
//
// Parameters (normalised 0 .. 1, held to that range; a NaN is ignored):
//   0 "rate"       0.5   the sweep's speed      "12.6 s" (the sweep period; "-" when it stops)
//   1 "depth"      0.5   the sweep's extent     "2.8 ms" (the sweep's span at the rate)
//   2 "mix"        0.47  wetGain = v, dryGain = 1 - v                              "47%"
//   3 "feedback"   0.5   hidden; setting it restarts the sweep from phase 0        "50%"
//   4 "min delay"  1     hidden                                                     "100%"
// Only the first three are counted, shown and saved: the state is ATKEffect's float list,
// version 1 (16 bytes). One program, "default".
//
// The rings and the sweep live in the effect (no units) and persist across blocks and prepares;
// a prepare only gives the sweep its new rate. The knobs are atomics read at each block's start.
//
// Threads: as ATKEffect; process() on the render thread never allocates, locks or throws.

#include "effects/ATKEffect.h"

#include <array>
#include <atomic>
#include <cstdint>

class FlangerEffect : public ATKEffect
{
public:
    enum class Parameter
    {
        rate = 0,
        depth,
        mix,
        feedback,
        minDelay
    };
    static constexpr int numShownParameters = 3;
    static constexpr int numParameters = 5; // reachable by index

    /** Samples in each ring: room for the longest delay at 768 kHz. */
    static constexpr int ringSamples = 16384;

    /** The rate the effect's texts use before the first prepare. */
    static constexpr int defaultSampleRate = 44100;

    /** What one block runs with, derived from the knobs and the rate. */
    struct Sweep
    {
        double phaseStep = 0.0;  // per sample; 0: the sweep holds at phase 0
        double sweepDepth = 0.0; // samples
        double baseDelay = 0.0;  // samples
        float wetGain = 0.0f;
        float dryGain = 1.0f;
        float feedbackGain = 0.0f;
    };

    FlangerEffect();
    ~FlangerEffect() override;

    EditorKind getEditorKind() const override { return EditorKind::parameters; }

    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "default"; }
    void setCurrentProgram (int) override {}

    int getNumParameters() override { return numShownParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;
    void setParameter (int index, double value) override;
    juce::String getParameterText (int index) override;

    int getStateVersion() override { return 1; }

    /** Gives the sweep a rate; a rate that is not positive changes nothing. Builds no units. */
    void buildUnits (int newSampleRate) override;
    int getNumUnits() const override { return 0; }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** The sweep the current knobs give at the current rate. Any thread. */
    Sweep getSweep() const noexcept;

private:
    float getValue (Parameter p) const noexcept { return values[(size_t) p].load (std::memory_order_relaxed); }

    // Knob values (normalised), written on the message thread, read at block start.
    std::array<std::atomic<float>, numParameters> values;
    std::atomic<int> sweepRate { 0 };     // Hz; 0 until a positive rate is given
    std::atomic<uint32_t> restarts { 0 }; // counts "feedback" changes: each restarts the sweep

    // The render thread's own.
    std::array<float, ringSamples> leftRing {};
    std::array<float, ringSamples> rightRing {};
    int writeIndex = 0;
    double phase = 0.0;
    float lastLeft = 0.0f, lastRight = 0.0f;
    uint32_t restartsSeen = 0;

    JUCE_DECLARE_NON_COPYABLE (FlangerEffect)
};
