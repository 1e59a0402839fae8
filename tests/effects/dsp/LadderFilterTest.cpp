// The ladder low-pass on its own, as the chorus, the cabinet impulses and the voice filters run it:
// in the linear range a four-pole low-pass that is 12 dB down at its cutoff and settles on a DC
// input, with the resonance gain its feedback constant gives; loud inputs stay bounded; cutoffs
// the tangent cannot take leave the output finite; a reset or re-prepared filter starts afresh.

#include "effects/dsp/LadderFilter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** The steady amplitude of a small sine at `frequency` through the filter, from the last
    `measured` samples after `settle` samples. */
double sineGain (LadderFilter& filter, double frequency, float cutoff, float resonance, double rate)
{
    constexpr double amplitude = 0.001; // deep in the linear range
    const int settle = (int) (rate * 0.5);
    const int measured = (int) (rate * 0.5);
    double sumSquares = 0.0;

    for (int n = 0; n < settle + measured; ++n)
    {
        const auto x = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * n / rate));
        const double y = filter.processSample (x, cutoff, resonance);
        if (n >= settle)
            sumSquares += y * y;
    }

    return std::sqrt (2.0 * sumSquares / measured) / amplitude;
}

double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace

TEST (LadderFilter, SettlesOnASmallDCInputAtItsLinearDCGain)
{
    struct Case
    {
        float resonance;
        double dcGain; // 1 / (1 + k), k = 4.444444444444445 x resonance
    };
    const Case cases[] = { { 0.0f, 1.0 },
                           { 0.25f, 1.0 / (1.0 + 4.444444444444445 * 0.25) },
                           { 0.5f, 1.0 / (1.0 + 4.444444444444445 * 0.5) },
                           { 0.8f, 1.0 / (1.0 + 4.444444444444445 * 0.8) } };

    for (const auto& c : cases)
        for (const float input : { 0.01f, -0.02f })
        {
            SCOPED_TRACE (testing::Message() << "resonance " << c.resonance << ", input " << input);
            LadderFilter filter; // 44.1 kHz
            float y = 0.0f;
            for (int n = 0; n < 44100; ++n)
                y = filter.processSample (input, 1000.0f, c.resonance);

            EXPECT_NEAR (y, input * c.dcGain, std::abs (input) * 1.0e-4);
        }
}

TEST (LadderFilter, IsAFourPoleLowPassTwelveDecibelsDownAtItsCutoff)
{
    struct Case
    {
        double rate;
        float cutoff;
        double frequencyRatio; // of the cutoff
        double expectedDb;
    };
    // Without resonance each stage is an exact one-pole at fc (the tangent pre-warps it): four of
    // them give 4 x 10 log10 (1 + (f / fc)^2) dB of loss at f. With resonance 0.5 the loop gain
    // at fc (where the four stages turn the phase by 180 degrees) lifts it by 1 / (1 - k / 4).
    const Case cases[] = {
        { 44100.0, 1000.0f, 0.1, -4.0 * 10.0 * std::log10 (1.01) },
        { 44100.0, 1000.0f, 1.0, -12.0412 },
        { 48000.0, 2000.0f, 1.0, -12.0412 },
        { 96000.0, 500.0f, 4.0, -4.0 * 10.0 * std::log10 (17.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, cutoff " << c.cutoff << ", at " << c.frequencyRatio);
        LadderFilter filter (c.rate);
        EXPECT_NEAR (decibels (sineGain (filter, c.frequencyRatio * c.cutoff, c.cutoff, 0.0f, c.rate)), c.expectedDb,
                     0.05);
    }

    LadderFilter resonant (48000.0);
    const double k = LadderFilter::feedbackPerResonance * 0.5;
    EXPECT_NEAR (decibels (sineGain (resonant, 1000.0, 1000.0f, 0.5f, 48000.0)), decibels (0.25 / (1.0 - k / 4.0)),
                 0.1);
}

TEST (LadderFilter, AtResonanceNineTenthsAnImpulseRingsOnAtTheCutoff)
{
    // A loop gain of 4 is where the ladder starts to oscillate by itself: half a second after a
    // click it still rings, at its cutoff; at resonance 0.5 the click has long died away.
    struct Case
    {
        float resonance;
        bool rings;
    };
    for (const auto& c : { Case { 0.9f, true }, Case { 0.5f, false } })
    {
        LadderFilter filter (48000.0);
        int crossings = 0;
        float previous = 0.0f, peak = 0.0f;
        for (int n = 0; n < 48000; ++n)
        {
            const float y = filter.processSample (n == 0 ? 1.0f : 0.0f, 1000.0f, c.resonance);
            if (n >= 24000)
            {
                crossings += (y > 0.0f) != (previous > 0.0f) ? 1 : 0;
                peak = std::max (peak, std::abs (y));
            }
            previous = y;
        }

        if (c.rings)
        {
            EXPECT_GT (peak, 1.0e-3f);
            EXPECT_NEAR (crossings / 2.0 / 0.5, 1000.0, 20.0) << "the ringing's frequency in Hz";
        }
        else
        {
            EXPECT_LT (peak, 1.0e-12f) << "resonance " << c.resonance;
        }
    }
}

TEST (LadderFilter, LoudInputsStayBoundedAtEveryResonance)
{
    for (const float resonance : { 0.0f, 0.5f, 0.9f })
    {
        LadderFilter filter;
        double peak = 0.0;
        for (int n = 0; n < 44100; ++n)
        {
            const float x = (n / 50) % 2 == 0 ? 10.0f : -10.0f; // a 441 Hz square of 10 V
            const float y = filter.processSample (x, 3000.0f, resonance);
            ASSERT_TRUE (std::isfinite (y)) << "resonance " << resonance << ", sample " << n;
            peak = std::max (peak, (double) std::abs (y));
        }
        EXPECT_LT (peak, 20.0) << "resonance " << resonance;
        EXPECT_GT (peak, 0.1) << "resonance " << resonance;
    }
}

TEST (LadderFilter, CutoffsTheTangentCannotTakeLeaveTheOutputFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    for (const float cutoff : { 22050.0f, 30000.0f, 44100.0f, infinity, -100.0f, nan })
    {
        LadderFilter filter;
        float y = 0.0f;
        for (int n = 0; n < 4410; ++n)
        {
            y = filter.processSample (n % 2 == 0 ? 0.5f : -0.5f, cutoff, 0.5f);
            ASSERT_TRUE (std::isfinite (y)) << "cutoff " << cutoff << ", sample " << n;
        }

        // Back to an ordinary cutoff, the filter works as ever.
        for (int n = 0; n < 44100; ++n)
            y = filter.processSample (0.01f, 1000.0f, 0.0f);
        EXPECT_NEAR (y, 0.01f, 1.0e-6f) << "cutoff " << cutoff;
    }

    // A negative or NaN cutoff passes nothing new: the output stays at rest.
    LadderFilter closed;
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ (closed.processSample (1.0f, -1.0f, 0.0f), 0.0f);
}

TEST (LadderFilter, AResetOrPreparedFilterStartsAfresh)
{
    std::vector<float> input (2000);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = 0.3f * (float) std::sin (0.05 * (double) n) + (n % 7 == 0 ? 0.2f : 0.0f);

    const auto run = [&] (LadderFilter& filter, float cutoff) {
        std::vector<float> output;
        for (const float x : input)
            output.push_back (filter.processSample (x, cutoff, 0.7f));
        return output;
    };

    LadderFilter fresh (48000.0);
    const auto expected = run (fresh, 800.0f);

    LadderFilter used (48000.0);
    run (used, 800.0f);
    used.reset();
    EXPECT_EQ (run (used, 800.0f), expected) << "reset";

    LadderFilter other (22050.0);
    run (other, 3000.0f);
    other.prepare (48000.0);
    EXPECT_EQ (other.getSampleRate(), 48000.0);
    EXPECT_EQ (run (other, 800.0f), expected) << "prepared for another rate";

    // The step on a given state is the same step.
    LadderFilter stepped (48000.0);
    std::vector<float> output;
    for (const float x : input)
        output.push_back (LadderFilter::processSample (stepped, x, 800.0f, 0.7f));
    EXPECT_EQ (output, expected) << "the static form";

    for (const double rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (LadderFilter (rate).getSampleRate(), LadderFilter::defaultSampleRate) << rate;
}
