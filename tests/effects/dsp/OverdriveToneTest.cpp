// The pedals' tone circuits as a listener measures them: the gains their circuits give at 0 Hz and
// at half the sample rate for every knob position, the figures at 1, 3 and 10 kHz and the TS9
// circuit's resonant hump, the running filter's measured response against its coefficients, a
// rate change, and knob values from outside (out of range, not a number) kept in range without a
// throw while the history stays.

#include "effects/dsp/FilterChain.h"
#include "effects/dsp/SD1ToneCoefficients.h"
#include "effects/dsp/TS9ToneCoefficients.h"
#include "support/AllocationGuard.h"
#include "support/ToneMeasures.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

namespace
{
using SD1Tone = ATK::IIRFilter<ATK::SD1ToneCoefficients<float>>;
using TS9Tone = ATK::IIRFilter<ATK::TS9ToneCoefficients<float>>;

constexpr float knobPositions[] = { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f };

template <typename Tone>
struct ToneChain : public FilterChain
{
    ToneChain (int rate, float knob)
    {
        tone.setInputPort (0, &source, 0);
        sink.setInputPort (0, &tone, 0);
        for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &tone, &sink })
        {
            f->setInputSamplingRate (rate);
            f->setOutputSamplingRate (rate);
        }
        tone.setTone (knob);
        finishBuild();
    }

    /** |H| of the digital filter the coefficients give, at frequency f (f = rate / 2: Nyquist). */
    double gainAt (double f) const
    {
        const auto& in = tone.getCoefficientsIn();
        const auto& out = tone.getCoefficientsOut();
        const int n = tone.getInOrder();
        const int m = tone.getOutOrder();
        const std::complex<double> zInverse = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate());

        // y[n] = in[N] x[n] + in[k] x[n - N + k] ... + out[k] y[n - M + k] ...
        std::complex<double> numerator = 0.0, denominator = 1.0;
        for (int k = 0; k <= n; ++k)
            numerator += in[k] * std::pow (zInverse, n - k);
        for (int k = 0; k < m; ++k)
            denominator -= out[k] * std::pow (zInverse, m - k);
        return std::abs (numerator / denominator);
    }

    int rate() const { return tone.getInputSamplingRate(); }

    Tone tone;
};

/** The gain the running chain gives a sine of frequency f, measured after half a second. */
template <typename Chain>
double measuredGain (Chain& chain, double f)
{
    constexpr double amplitude = 0.5;
    const int rate = chain.rate();
    auto signal = fixtures::sine (f, amplitude, (size_t) rate, rate);
    chain.process (signal.data(), signal.data(), (int) signal.size());
    return fixtures::amplitudeAt (signal, (size_t) rate / 2, f, rate) / amplitude;
}
} // namespace

TEST (OverdriveTone, TheSD1CircuitPassesDCWholeAndFiveNinthsAtNyquistForEveryKnob)
{
    for (const int rate : { 44100, 48000, 96000 })
        for (const float knob : knobPositions)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, knob " << knob);
            ToneChain<SD1Tone> chain (rate, knob);
            EXPECT_NEAR (chain.gainAt (0.0), 1.0, 1e-9);
            EXPECT_NEAR (chain.gainAt (rate / 2.0), 5.0 / 9.0, 1e-9); // C3 R4 / (C1 R1)
        }
}

TEST (OverdriveTone, TheTS9CircuitPassesTenEleventhsAtDCAndNothingAtNyquistForEveryKnob)
{
    for (const int rate : { 44100, 48000, 96000 })
        for (const float knob : knobPositions)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, knob " << knob);
            ToneChain<TS9Tone> chain (rate, knob);
            EXPECT_NEAR (chain.gainAt (0.0), 10.0 / 11.0, 1e-9); // R2 / (R1 + R2)
            EXPECT_NEAR (chain.gainAt (rate / 2.0), 0.0, 1e-9);
        }
}

TEST (OverdriveTone, GivesTheCircuitsKnownGainsAt1kHz3kHzAnd10kHz)
{
    struct Case
    {
        bool sd1;
        float knob;
        double frequency, gain;
    };
    const Case cases[] = {
        { true, 1.0f, 1000.0, 1.71 },   { true, 1.0f, 3000.0, 1.99 },   { true, 0.0f, 1000.0, 0.39 },
        { false, 1.0f, 10000.0, 1.07 }, { false, 0.0f, 10000.0, 0.02 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.sd1 ? "SD1" : "TS9") << " knob " << c.knob << ", " << c.frequency
                                         << " Hz");
        if (c.sd1)
        {
            ToneChain<SD1Tone> chain (44100, c.knob);
            EXPECT_NEAR (chain.gainAt (c.frequency), c.gain, 0.01);
            EXPECT_NEAR (measuredGain (chain, c.frequency), c.gain, 0.01);
        }
        else
        {
            ToneChain<TS9Tone> chain (44100, c.knob);
            EXPECT_NEAR (chain.gainAt (c.frequency), c.gain, 0.01);
            EXPECT_NEAR (measuredGain (chain, c.frequency), c.gain, 0.01);
        }
    }
}

TEST (OverdriveTone, TheTS9CircuitTurnedDownHasAResonantHumpNearOneAndAHalfKilohertz)
{
    ToneChain<TS9Tone> chain (44100, 0.0f);
    double peak = 0.0, peakFrequency = 0.0;
    for (double f = 100.0; f < 5000.0; f += 10.0)
        if (const double g = chain.gainAt (f); g > peak)
        {
            peak = g;
            peakFrequency = f;
        }

    EXPECT_NEAR (peak, 2.1, 0.06);
    EXPECT_NEAR (peakFrequency, 1500.0, 150.0);
}

TEST (OverdriveTone, ARateChangeRecomputesForTheNewRateWithTheSameKnob)
{
    ToneChain<SD1Tone> chain (44100, 0.3f);
    const double at44 = chain.gainAt (3000.0);

    chain.tone.setInputSamplingRate (48000);
    chain.tone.setOutputSamplingRate (48000);
    EXPECT_EQ (chain.tone.getTone(), 0.3f);
    EXPECT_EQ (chain.rate(), 48000);
    EXPECT_NEAR (chain.gainAt (3000.0), at44, 0.01) << "the same circuit";
    EXPECT_NEAR (chain.gainAt (24000.0), 5.0 / 9.0, 1e-9) << "Nyquist moved with the rate";
}

TEST (OverdriveTone, KnobValuesFromOutsideAreKeptInRangeWithoutAThrow)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value, kept; // from a knob at 0.3
    };
    const Case cases[] = { { 1.01f, 1.0f },     { -0.5f, 0.0f }, { nan, 0.3f }, { infinity, 1.0f },
                           { -infinity, 0.0f }, { 0.0f, 0.0f },  { 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        ToneChain<SD1Tone> sd1 (44100, 0.3f);
        ToneChain<TS9Tone> ts9 (44100, 0.3f);
        static_assert (noexcept (sd1.tone.setTone (c.value)));
        static_assert (noexcept (ts9.tone.setTone (c.value)));
        sd1.tone.setTone (c.value);
        ts9.tone.setTone (c.value);
        EXPECT_EQ (sd1.tone.getTone(), c.kept);
        EXPECT_EQ (ts9.tone.getTone(), c.kept);

        ToneChain<SD1Tone> reference (44100, c.kept);
        EXPECT_EQ (sd1.gainAt (1000.0), reference.gainAt (1000.0));
    }
}

TEST (OverdriveTone, TurningTheKnobOnARunningFilterAllocatesNothingAndKeepsItsHistory)
{
    ToneChain<TS9Tone> turned (44100, 1.0f);
    ToneChain<TS9Tone> fresh (44100, 0.2f);
    auto signal = fixtures::sine (700.0, 0.5, 2048, 44100);
    turned.process (signal.data(), signal.data(), 1024);

    EXPECT_NO_HEAP_TRAFFIC (turned.tone.setTone (0.2f));

    // The turned filter goes on from its history: its next samples differ from a fresh start's.
    std::vector<float> a (signal.begin() + 1024, signal.end()), b = a;
    turned.process (a.data(), a.data(), 1024);
    fresh.process (b.data(), b.data(), 1024);
    EXPECT_NE (a[0], b[0]);
    EXPECT_TRUE (std::isfinite (a.back()));
}
