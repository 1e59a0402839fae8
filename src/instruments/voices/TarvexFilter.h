#pragma once

// One voice filter: a link of the short chain that renders a voice of a scripted instrument or
// of the pad synthesizer. A filter may name an input filter, which it processes first, so a
// chain is rendered by processing its last filter. The base class does the processing kinds of
// VoiceFilterType that shape a signal: trapezoidal state-variable filters (low/band/high-pass,
// notch, peak, bell and shelves), gain ramps, the nonlinear ladder low-pass, hard and soft
// clipping and the small circuit model. Sound sources (SamplerTarvexFilter,
// GuitarSourceTarvexFilter) and the mixer derive from it.
//
// Every kind works on a fixed 44100 Hz time base (coefficients, ladder state, envelope times)
// whatever the host rate; only a sampler's pitch follows the context's rate.
//
// Threads: built on the message thread (or taken from a pool built there); setup() and process()
// on the render thread, where they allocate, lock and throw nothing. setup() only stores values;
// what follows from them is derived while processing.

#include "effects/dsp/LadderFilter.h"
#include "instruments/voices/TarvexFilterContext.h"
#include "instruments/voices/TarvexWave.h"
#include "instruments/voices/VoiceCircuit.h"
#include "instruments/voices/VoiceFilterType.h"

#include <array>

class TarvexFilter
{
public:
    /** The time base of every voice filter. */
    static constexpr double timeBase = 44100.0;
    static constexpr float maxFrequency = 20000.0f;

    /** The ladder kind's limits: cutoff range, and the divisor and cap of its resonance. */
    static constexpr float ladderMinCutoff = 20.0f;
    static constexpr float ladderMaxCutoff = 16000.0f;
    static constexpr float ladderResonanceDivisor = 11.5f;
    static constexpr float ladderMaxResonance = 0.9f;

    /** Gains in decibels at or below this give silence. */
    static constexpr float silentDecibels = -100.0f;

    explicit TarvexFilter (TarvexFilterContext* context);
    virtual ~TarvexFilter() = default;

    /** Stores the kind and its values: frequency capped at 20 kHz; for the decibel gain ramp the
        gain becomes a factor. The base and the mixer take `inputFilter` as their input; the sound
        sources have none (the sampler's form with a sample-bank id is its own). */
    virtual void setup (int type, TarvexFilter* inputFilter, float frequency, float quality, float gain);

    /** Hands a wave to processWave() and a spectrum to processSpectrum(); false for anything
        else. `position` is the samples the voice rendered before this block, `releasePosition`
        the voice's count at its release (0 while held). */
    bool process (int position, int releasePosition, TarvexAudio* audio, float pitch, float level) noexcept;

    virtual bool processWave (int position, int releasePosition, juce::AudioBuffer<float>& buffer, float pitch,
                              float level) noexcept;

    virtual bool processSpectrum (int position, int releasePosition, TarvexSpectrum& spectrum, float pitch,
                                  float level) noexcept;

    /** Back to a freshly built filter (no input, no history), for a voice taken from a pool. */
    virtual void reset() noexcept;

    /** The ladder resonance a quality gives: quality / 11.5 within 0 .. 0.9. */
    static float ladderResonanceFor (float quality) noexcept;

    /** The ladder cutoff a frequency gives: within 20 Hz .. 16 kHz. */
    static float ladderCutoffFor (float frequency) noexcept;

    int getType() const noexcept { return type; }
    float getFrequency() const noexcept { return frequency; }
    float getQuality() const noexcept { return quality; }
    float getGain() const noexcept { return gain; }
    float getPreviousGain() const noexcept { return previousGain; }
    TarvexFilter* getInput() const noexcept { return input; }
    int getPosition() const noexcept { return position; }

protected:
    /** The factor of sample i of n of a ramp from previousGain to gain. */
    float rampedGain (int i, int n) const noexcept
    {
        return previousGain + (gain - previousGain) / (float) n * (float) i;
    }

    TarvexFilterContext* const context;
    int type = VoiceFilterType::none;
    float frequency = 0.0f;
    float quality = 0.0f;
    float gain = 0.0f;
    float previousGain = 0.0f;
    TarvexFilter* input = nullptr;
    int position = 0;

private:
    struct StateVariable
    {
        double ic1eq = 0.0, ic2eq = 0.0;
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;

        void design (int type, double frequency, double quality, double gainDecibels) noexcept;
        double processSample (double x) noexcept;
    };

    void processStateVariable (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept;

    std::array<StateVariable, 2> svf {};
    std::array<LadderFilter, 2> ladder { LadderFilter (timeBase), LadderFilter (timeBase) };
    std::array<VoiceCircuit, 2> circuit {};
    bool firstBlock = true;

    JUCE_DECLARE_NON_COPYABLE (TarvexFilter)
};
