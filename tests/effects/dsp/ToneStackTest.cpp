// The amp's tone stack as a listener measures it: the gains the circuit is known for at 100 Hz,
// 1 kHz and 5 kHz, the measured response of the digital filter against the analog network's
// transfer function (at the bilinear map's warped frequency) for several knob settings and rates,
// no response at 0 Hz, a stable filter at every knob corner, and knob values from outside (out of
// range, not a number) kept in range without a throw.

#include "effects/dsp/FilterChain.h"
#include "effects/dsp/ToneStackCoefficients.h"
#include "support/AllocationGuard.h"
#include "support/ToneMeasures.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>

namespace
{
using ToneStack = ATK::IIRFilter<ATK::ToneStackCoefficients<float>>;

struct Knobs
{
    float low, middle, high;
};

struct ToneStackChain : public FilterChain
{
    ToneStackChain (int rate, Knobs knobs)
    {
        toneStack.setInputPort (0, &source, 0);
        sink.setInputPort (0, &toneStack, 0);
        for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &toneStack, &sink })
        {
            f->setInputSamplingRate (rate);
            f->setOutputSamplingRate (rate);
        }
        toneStack.setLow (knobs.low);
        toneStack.setMiddle (knobs.middle);
        toneStack.setHigh (knobs.high);
        finishBuild();
    }

    ToneStack toneStack;
};

/** |H(j w)| of the analog network at the frequency the bilinear map sends to f at rate. */
double analogMagnitude (const ToneStack& stack, double f, int rate)
{
    const auto h = stack.analogTransferFunction();
    const std::complex<double> s (0.0, 2.0 * rate * std::tan (juce::MathConstants<double>::pi * f / rate));
    std::complex<double> numerator = 0.0, denominator = 0.0, power = 1.0;

    for (int k = 0; k <= ATK::ToneStackCoefficients<float>::order; ++k)
    {
        numerator += h.numerator[k] * power;
        denominator += h.denominator[k] * power;
        power *= s;
    }

    return std::abs (numerator / denominator);
}

/** The gain the chain gives a sine of frequency f, measured after half a second. */
double measuredStackGain (ToneStackChain& chain, double f, int rate)
{
    constexpr double amplitude = 0.5;
    auto signal = fixtures::sine (f, amplitude, (size_t) rate, rate);
    chain.process (signal.data(), signal.data(), (int) signal.size());
    return fixtures::amplitudeAt (signal, (size_t) rate / 2, f, rate) / amplitude;
}

double stackDecibels (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace

TEST (ToneStack, GivesTheCircuitsKnownGainsAt100Hz1kHzAnd5kHz)
{
    struct Case
    {
        Knobs knobs;
        double at100, at1k, at5k;
    };
    const Case cases[] = {
        { { 0.5f, 0.5f, 0.5f }, 0.72, 0.26, 0.55 },
        { { 1.0f, 1.0f, 1.0f }, 0.72, 0.44, 0.91 },
        { { 0.0f, 0.0f, 0.0f }, 0.17, 0.12, 0.04 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "knobs " << c.knobs.low);
        const double expected[] = { c.at100, c.at1k, c.at5k };
        const double frequencies[] = { 100.0, 1000.0, 5000.0 };

        for (int i = 0; i < 3; ++i)
        {
            ToneStackChain chain (44100, c.knobs);
            EXPECT_NEAR (measuredStackGain (chain, frequencies[i], 44100), expected[i], 0.006)
                << frequencies[i] << " Hz";
        }
    }
}

TEST (ToneStack, TheMeasuredResponseIsTheAnalogNetworksAtTheWarpedFrequency)
{
    const Knobs settings[] = { { 0.5f, 0.5f, 0.5f }, { 1.0f, 0.0f, 1.0f }, { 0.0f, 1.0f, 0.0f }, { 0.2f, 0.7f, 0.9f } };

    for (const int rate : { 44100, 48000, 96000 })
        for (const auto& knobs : settings)
            for (const double f : { 40.0, 120.0, 400.0, 1000.0, 2500.0, 6000.0, 12000.0 })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, knobs " << knobs.low << " " << knobs.middle << " "
                                                 << knobs.high << ", " << f << " Hz");
                ToneStackChain chain (rate, knobs);
                const double analog = analogMagnitude (chain.toneStack, f, rate);
                EXPECT_NEAR (stackDecibels (measuredStackGain (chain, f, rate)), stackDecibels (analog), 0.01);
            }
}

TEST (ToneStack, PassesNothingAt0HzAndIsStableAtEveryKnobCorner)
{
    for (int corner = 0; corner < 8; ++corner)
    {
        const Knobs knobs { (float) (corner & 1), (float) ((corner >> 1) & 1), (float) ((corner >> 2) & 1) };
        SCOPED_TRACE (corner);
        ToneStackChain chain (44100, knobs);

        const auto& in = chain.toneStack.getCoefficientsIn();
        double largest = 0.0;
        for (int k = 0; k < in.size(); ++k)
            largest = std::max (largest, std::abs (in[k]));
        EXPECT_LT (std::abs (in.sum()), 1e-9 * largest) << "the numerator vanishes at z = 1";

        // An impulse dies away: every pole lies inside the unit circle.
        std::vector<float> response (44100, 0.0f);
        response[0] = 1.0f;
        chain.process (response.data(), response.data(), (int) response.size());
        for (int i = 44000; i < 44100; ++i)
            ASSERT_LT (std::abs (response[(size_t) i]), 1e-6f) << "sample " << i;
    }
}

TEST (ToneStack, KnobValuesFromOutsideAreKeptInRangeWithoutAThrow)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    struct Case
    {
        float value;
        float kept; // from a knob at 0.3
    };
    const Case cases[] = { { 1.5f, 1.0f },      { -0.1f, 0.0f }, { nan, 0.3f }, { infinity, 1.0f },
                           { -infinity, 0.0f }, { 0.0f, 0.0f },  { 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        ToneStackChain chain (48000, { 0.3f, 0.3f, 0.3f });
        auto& stack = chain.toneStack;

        static_assert (noexcept (stack.setLow (c.value)));
        static_assert (noexcept (stack.setMiddle (c.value)));
        static_assert (noexcept (stack.setHigh (c.value)));
        stack.setLow (c.value);
        stack.setMiddle (c.value);
        stack.setHigh (c.value);
        EXPECT_EQ (stack.getLow(), c.kept);
        EXPECT_EQ (stack.getMiddle(), c.kept);
        EXPECT_EQ (stack.getHigh(), c.kept);

        for (int k = 0; k < stack.getCoefficientsIn().size(); ++k)
            EXPECT_TRUE (std::isfinite (stack.getCoefficientsIn()[k]));
        for (int k = 0; k < stack.getCoefficientsOut().size(); ++k)
            EXPECT_TRUE (std::isfinite (stack.getCoefficientsOut()[k]));
    }
}

TEST (ToneStack, ARateChangeRecomputesForTheNewRateWithTheSameKnobs)
{
    ToneStackChain chain (44100, { 0.8f, 0.2f, 0.6f });
    const auto at44 = chain.toneStack.getCoefficientsIn();

    for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &chain.source, &chain.toneStack, &chain.sink })
    {
        f->setInputSamplingRate (48000);
        f->setOutputSamplingRate (48000);
    }
    chain.finishBuild();

    EXPECT_EQ (chain.toneStack.getLow(), 0.8f);
    EXPECT_EQ (chain.toneStack.getMiddle(), 0.2f);
    EXPECT_EQ (chain.toneStack.getHigh(), 0.6f);
    EXPECT_NE (chain.toneStack.getCoefficientsIn()[0], at44[0]);
    EXPECT_NEAR (stackDecibels (measuredStackGain (chain, 1000.0, 48000)),
                 stackDecibels (analogMagnitude (chain.toneStack, 1000.0, 48000)), 0.01);
}

TEST (ToneStack, TurningAKnobOnARunningFilterAllocatesNothingAndKeepsItsHistory)
{
    ToneStackChain chain (48000, { 0.5f, 0.5f, 0.5f });
    constexpr int length = 4860; // ends near a crest of the wave, far from a zero crossing
    auto signal = fixtures::sine (200.0, 0.5, length, 48000);
    chain.process (signal.data(), signal.data(), length);
    const float last = signal.back();

    EXPECT_NO_HEAP_TRAFFIC (chain.toneStack.setLow (0.51f));

    // The next sample continues the wave (a restart from silence would drop to near 0).
    auto next = fixtures::sine (200.0, 0.5, length + 1, 48000);
    chain.process (next.data() + length, next.data() + length, 1);
    EXPECT_NEAR (next[length], last, 0.05f);
    EXPECT_GT (std::abs (next[length]), 0.05f);
}
