#pragma once

// The nonlinear four-pole ladder low-pass: four one-pole stages in trapezoidal (zero-delay) form,
// each with a saturating gain, and a feedback path from the last stage to the input whose gain
// sets the resonance. It is the library's general low-pass step, run one sample at a time: the
// chorus smooths its modulation noise with it, the synthesised cabinet impulses are filtered
// through it, and the instruments' voice filters run it per channel.
//
// One sample, with stage states s0 .. s3, cutoff fc, resonance r and the previous input x':
//
//     g = tan (pi fc / fs)                        (recomputed only when fc changes)
//     k = 4.444444444444445 r                     (r = 0.9 gives a loop gain of 4)
//     u = (x' + x) / 2 - k s3
//     t0 .. t4 = T (u), T (s0), T (s1), T (s2), T (s3)   with T (v) ~ tanh (v) / v
//     the zero-delay output y of the ladder with these stage gains, then the stage states
//
// In the linear range (small signals) it is a four-pole low-pass whose every stage is 3 dB down
// at fc; without resonance it passes DC unchanged, with resonance r its DC gain is 1 / (1 + k).
// The sum runs in double precision; samples come and go as float.
//
// Cutoffs are taken as given within 0 .. 0.49 fs; a negative or NaN cutoff counts as 0 (the
// filter passes nothing new) and a cutoff at or above that fraction of the rate counts as
// exactly that, so the tangent stays finite and positive. Resonance is meant for 0 .. 0.9;
// callers keep it there (the voice filters and the chorus do).
//
// Threads: a LadderFilter belongs to one thread at a time (the render thread while it runs);
// processSample() never allocates, locks or throws. Run it with denormals flushed to zero, as the
// render thread does.

class LadderFilter
{
public:
    /** The rate a filter runs at unless told otherwise (the voice filters' rate). */
    static constexpr double defaultSampleRate = 44100.0;

    /** Feedback gain per unit of resonance. */
    static constexpr double feedbackPerResonance = 4.444444444444445;

    /** The highest cutoff taken, as a fraction of the sample rate. */
    static constexpr double maxCutoffFraction = 0.49;

    /** A silent filter at the given rate (a rate that is not positive means the default). */
    explicit LadderFilter (double sampleRate = defaultSampleRate) noexcept;

    /** Sets the sample rate (a rate that is not positive means the default) and resets. */
    void prepare (double sampleRate) noexcept;

    /** Silences the stages and forgets the previous input and the cutoff. */
    void reset() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** One sample of the low-pass: input x, cutoff in Hz, resonance 0 .. 0.9. */
    float processSample (float input, float cutoffHz, float resonance) noexcept;

    /** The same step on a given filter's state: state.processSample (input, cutoffHz, resonance). */
    static float processSample (LadderFilter& state, float input, float cutoffHz, float resonance) noexcept
    {
        return state.processSample (input, cutoffHz, resonance);
    }

private:
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0; // stage states
    double sampleRate = defaultSampleRate;
    double previousInput = 0.0;
    double cachedCutoff = 0.0; // the cutoff as given, for the comparison
    double g = 0.0;            // tan (pi x the taken cutoff / rate)
};
