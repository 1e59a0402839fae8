#pragma once

// The overdrive pedals' processing chain: one mono filter graph over channel 0, built whole for
// one sample rate, one oversampling choice and one kind of pedal, and published to the render
// thread as a unit (FilterChain). It holds all thirteen filters of the pedal, connected or not:
//
//     without oversampling: source -> high-pass -> pre-shelf -> clipping stage of the kind
//                                  -> post-shelf -> tone stage of the kind -> output coupling
//                                  -> sink
//     with oversampling:    source -> high-pass -> pre-shelf -> oversampler -> clipping stage
//                                  -> low-pass -> decimator -> post-shelf -> tone stage
//                                  -> output coupling -> sink
//
// with a second-order 80 Hz Butterworth high-pass, a 300 Hz low shelf of gain 0.5 before the
// clipping and one of gain 2 after it (their product passes the signal unchanged: the shelves
// tilt only what the diodes see), a third-order 17 kHz low-pass at the doubled rate, and the
// kind's one-knob tone circuit, and last the output coupling a pedal has: a first-order 5 Hz
// high-pass that keeps the DC of the asymmetric clipping out of what follows. The clipping stage
// and tone circuit of the "VD1 Overdrive" are the SD1 ones, those of the "VS9 Screamer" the TS9
// ones. The clipping stage solves in double precision but takes and gives float samples, as its
// neighbours do: it reads the oversampler's output in place and is read without a conversion
// (its output is rounded to float by the low-pass either way).
//
// Threads: constructed on the message thread (it allocates); once published only the render
// thread processes it and applies the knobs to it (applyDrive(), applyTone(), applyShelf(),
// between blocks, allocation-free; the history stays). Released on the message thread.

#include "effects/dsp/ButterworthCoefficients.h"
#include "effects/dsp/DecimationFilter.h"
#include "effects/dsp/DiodeClippingFilter.h"
#include "effects/dsp/FilterChain.h"
#include "effects/dsp/OversamplingFilter.h"
#include "effects/dsp/SD1ToneCoefficients.h"
#include "effects/dsp/SecondOrderCoefficients.h"
#include "effects/dsp/TS9ToneCoefficients.h"

/** The two pedals: the kind fixes the name, the clipping stage and the tone circuit. */
enum class OverdriveKind
{
    sd1 = 0, // "VD1 Overdrive": asymmetric clipping
    ts9 = 1  // "VS9 Screamer": symmetric clipping
};

class OverdriveChain : public FilterChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OverdriveChain>;

    using HighPass = ATK::IIRFilter<ATK::ButterworthHighPassCoefficients<float>>;
    using LowPass = ATK::IIRFilter<ATK::ButterworthLowPassCoefficients<float>>;
    using Shelf = ATK::IIRFilter<ATK::SecondOrderLowShelvingCoefficients<float>>;
    using Oversampler = ATK::OversamplingFilter<float, ATK::Oversampling6points5order_2<float>>;
    using SD1Clipper = ATK::SD1OverdriveFilter<float>;
    using TS9Clipper = ATK::TS9OverdriveFilter<float>;
    using SD1Tone = ATK::IIRFilter<ATK::SD1ToneCoefficients<float>>;
    using TS9Tone = ATK::IIRFilter<ATK::TS9ToneCoefficients<float>>;

    static constexpr float highPassFrequency = 80.0f;
    static constexpr int highPassOrder = 2;
    static constexpr float lowPassFrequency = 17000.0f;
    static constexpr int lowPassOrder = 3;
    static constexpr float shelfFrequency = 300.0f;
    static constexpr double preShelfGain = 0.5; // of a new chain; the post-shelf's is its inverse
    static constexpr int oversamplingFactor = 2;
    static constexpr float outputCouplingFrequency = 5.0f;
    static constexpr int outputCouplingOrder = 1;

    /** What a chain is built for. */
    struct Settings
    {
        OverdriveKind kind = OverdriveKind::sd1;
        int sampleRate = 44100; // the host's rate, Hz (> 0)
        bool oversampling = true;
        double drive = 0.0; // the clipping stages' knob, 0..1
        float tone = 0.5f;  // the tone circuit's knob, 0..1
    };

    /** Builds, wires and sets up the whole chain. Message thread. */
    explicit OverdriveChain (const Settings& settings);
    ~OverdriveChain() override;

    const Settings& getSettings() const noexcept { return settings; }

    /** The rate the clipping stage runs at: the host's, doubled with oversampling. */
    int getStageRate() const noexcept;

    /** Gives both clipping stages this drive when it changed. Render thread, between blocks. */
    void applyDrive (double drive) noexcept;

    /** The clipping stage's solution for a kind of pedal at this drive (0..1), which lets the
        stage look its voltages up instead of solving for them (ATK::ClippingCurve). Allocates.
        Message thread. */
    static ATK::ClippingCurve::Ptr makeCurve (OverdriveKind kind, double drive);

    /** Hands the clipping stages this curve (or none) for the blocks to come; each uses it while
        it matches its diodes and drive. The caller keeps it alive until the next call. Render
        thread, between blocks. */
    void applyCurve (const ATK::ClippingCurve* curve) noexcept;

    /** Gives the kind's tone circuit this knob position when it changed (the other kind's
        circuit keeps its own). Render thread, between blocks. */
    void applyTone (float tone) noexcept;

    /** Gives the pre-shelf this gain and the post-shelf its inverse, each rounded to float, when
        it changed. Render thread, between blocks. */
    void applyShelf (double preGain) noexcept;

    /** What the kind's clipping stage solved so far. Render thread, or any thread while no block
        runs. */
    ATK::SolverStatistics getStageStatistics() const noexcept;

    HighPass highPass;
    Oversampler oversampler;
    SD1Clipper sd1Clipper;
    TS9Clipper ts9Clipper;
    ATK::DecimationFilter<float> decimator;
    LowPass lowPass;
    Shelf preShelf;
    Shelf postShelf;
    SD1Tone sd1Tone;
    TS9Tone ts9Tone;
    HighPass outputCoupling;

private:
    void setShelfGains (double preGain) noexcept;

    const Settings settings;
    double shelfGain = preShelfGain;
};
