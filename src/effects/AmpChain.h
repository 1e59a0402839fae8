#pragma once

// The amp's processing chain: one mono filter graph over channel 0, built whole for one sample
// rate, one oversampling choice and one kind of amp, and published to the render thread as a
// unit (FilterChain). It holds all ten filters of the amp, connected or not:
//
//     without oversampling: source -> high-pass -> stage of the kind -> tone stack -> sink
//     with oversampling:    source -> high-pass -> oversampler -> stage of the kind -> low-pass
//                                  -> decimator -> tone stack -> sink
//
// with a second-order 60 Hz Butterworth high-pass, a third-order 17 kHz low-pass at the doubled
// rate, and the three-knob tone stack. The stage of the kind is the polynomial of the "Vorn Amp",
// the triode of the "Tube Amp" or the class-A transistor of the "Solid State Amp". Every stage
// starts at its computed rest state, so a new chain starts silent.
//
// Threads: constructed on the message thread (it allocates and may take a while); once published
// only the render thread processes it and applies tone knobs to it (applyTone(), between
// blocks, allocation-free; the history stays). Released on the message thread.

#include "effects/dsp/ButterworthCoefficients.h"
#include "effects/dsp/DecimationFilter.h"
#include "effects/dsp/EnhancedKorenTriodeFunction.h"
#include "effects/dsp/FilterChain.h"
#include "effects/dsp/OversamplingFilter.h"
#include "effects/dsp/TanhFilter.h"
#include "effects/dsp/ToneStackCoefficients.h"
#include "effects/dsp/TransistorClassAFilter.h"
#include "effects/dsp/Triode2Filter.h"

/** The three amps: the kind fixes the name and the nonlinear stage. */
enum class AmpKind
{
    vorn = 0,      // "Vorn Amp": a polynomial
    tube = 1,      // "Tube Amp": a triode stage
    solidState = 2 // "Solid State Amp": a class-A transistor stage
};

class AmpChain : public FilterChain
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AmpChain>;

    using HighPass = ATK::IIRFilter<ATK::ButterworthHighPassCoefficients<float>>;
    using LowPass = ATK::IIRFilter<ATK::ButterworthLowPassCoefficients<float>>;
    using Oversampler = ATK::OversamplingFilter<float, ATK::Oversampling6points5order_2<float>>;
    using Triode = ATK::Triode2Filter<double, ATK::EnhancedKorenTriodeFunction<double>>;
    using Transistor = ATK::TransistorClassAFilter<double>;
    using Polynomial = ATK::TanhFilter<double>;
    using ToneStack = ATK::IIRFilter<ATK::ToneStackCoefficients<float>>;

    static constexpr float highPassFrequency = 60.0f;
    static constexpr int highPassOrder = 2;
    static constexpr float lowPassFrequency = 17000.0f;
    static constexpr int lowPassOrder = 3;
    static constexpr int oversamplingFactor = 2;

    /** What a chain is built for. */
    struct Settings
    {
        AmpKind kind = AmpKind::tube;
        int sampleRate = 44100; // the host's rate, Hz (> 0)
        bool oversampling = false;
        float low = 0.5f, middle = 0.5f, high = 0.5f; // tone knobs, 0..1
    };

    /** Builds, wires and sets up the whole chain. Message thread. */
    explicit AmpChain (const Settings& settings);
    ~AmpChain() override;

    const Settings& getSettings() const noexcept { return settings; }

    /** The rate the nonlinear stage runs at: the host's, doubled with oversampling. */
    int getStageRate() const noexcept;

    /** Gives the tone stack these knob positions (only those that changed), keeping its history.
        Render thread, between blocks; allocation-free. */
    void applyTone (float low, float middle, float high) noexcept;

    /** What the chain's circuit stage solved so far (zeros for the polynomial). Render thread,
        or any thread while no block runs. */
    ATK::SolverStatistics getStageStatistics() const noexcept;

    HighPass highPass;
    Oversampler oversampler;
    Triode triode;
    Transistor transistor;
    Polynomial polynomial;
    ATK::DecimationFilter<float> decimator;
    LowPass lowPass;
    ToneStack toneStack;

private:
    ATK::BaseFilter& stage() noexcept;

    const Settings settings;
};
