// "Flanger": its parameters (three shown and saved, two hidden) and their texts; the sweep
// measured from the output of a click track: period and largest delay at the defaults, the same
// delays in milliseconds at every rate, a frozen sweep at rate 0, the span "min delay" gives, the
// longest delay of 500 samples, the restart on a "feedback" change; mix 0 and 1; any host block
// length; and a bad sample that does not circulate.
//
// A click's echo in the wet output (mix 1: out = -f) lies D samples after it, split over two
// samples by the linear interpolation: D = whole part + the second sample's share.

#include "EffectRunner.h"

#include "effects/FlangerEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace effect_tests;
using FlangerParameter = FlangerEffect::Parameter;

constexpr size_t clickSpacing = 1000;
constexpr size_t longDelaySpacing = 1010; // the feedback's first echo of 500 samples stays in its click's span
constexpr float clickHeight = 1.0f;

std::vector<float> clicks (size_t length, size_t spacing = clickSpacing)
{
    std::vector<float> samples (length, 0.0f);
    for (size_t t = 0; t < length; t += spacing)
        samples[t] = clickHeight;
    return samples;
}

struct Echo
{
    size_t click;
    double delay;
};

/** The delay of each click's first echo in an all-wet output: the echo is split over two
    neighbouring samples by the linear interpolation, D = the first one's distance from the click +
    the second one's share. Echoes within two samples of their click are left out (the feedback's
    echo crowds them). */
std::vector<Echo> echoesOf (const std::vector<float>& wet, size_t spacing = clickSpacing)
{
    constexpr float threshold = 0.3f * clickHeight; // above every echo of the feedback
    std::vector<Echo> echoes;

    for (size_t click = 0; click + spacing <= wet.size(); click += spacing)
    {
        size_t peak = click;
        while (peak < click + spacing - 2 && std::abs (wet[peak]) < threshold)
            ++peak;
        if (std::abs (wet[peak + 1]) > std::abs (wet[peak]))
            ++peak;

        const bool pairBefore = peak > click && std::abs (wet[peak - 1]) > std::abs (wet[peak + 1]);
        const size_t first = pairBefore ? peak - 1 : peak;
        const double a = std::abs (wet[first]), b = std::abs (wet[first + 1]);
        const double delay = (double) (first - click) + b / (a + b);

        if (delay >= 2.0)
            echoes.push_back ({ click, delay });
    }
    return echoes;
}

/** The delay the sweep gives at sample t: shortest + (longest - shortest) x (1 - phase^2), the
    phase rising by 2 / period per sample from 0 (after its first step) and wrapping from 1 to -1. */
double delayAt (double t, double periodSamples, double longest, double shortest)
{
    double phase = std::fmod (2.0 * (t + 1.0) / periodSamples, 2.0);
    if (phase > 1.0)
        phase -= 2.0;
    return shortest + (longest - shortest) * (1.0 - phase * phase);
}

/** The delay a click at sample t is heard at: the sweep's delay when the echo comes out, D with
    D = delayAt (t + D). */
double sweptDelay (size_t t, double periodSamples, double longest, double shortest)
{
    double delay = delayAt ((double) t, periodSamples, longest, shortest);
    for (int i = 0; i < 4; ++i)
        delay = delayAt ((double) t + delay, periodSamples, longest, shortest);
    return delay;
}

std::vector<float> wetOutput (FlangerEffect& effect, size_t length, int rate, size_t spacing = clickSpacing)
{
    effect.setParameter ((int) FlangerParameter::mix, 1.0);
    return prepareAndRun (effect, bothChannels (clicks (length, spacing)), 512, rate).left;
}
} // namespace

TEST (FlangerEffect, DescribesItsParametersAndTheirTexts)
{
    FlangerEffect effect;
    EXPECT_EQ (effect.getName(), "Flanger");
    EXPECT_EQ (effect.getTypeName(), "Flanger");
    EXPECT_EQ (effect.getEditorKind(), EditorKind::parameters);
    EXPECT_EQ (effect.getNumPrograms(), 1);
    EXPECT_EQ (effect.getProgramName (0), "default");

    juce::StringArray names;
    effect.getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "rate", "depth", "mix" }));
    EXPECT_EQ (effect.getParameterName (3), "feedback");
    EXPECT_EQ (effect.getParameterName (4), "min delay");
    EXPECT_EQ (effect.getParameterName (5), "error");
    EXPECT_EQ (effect.getParameter (5), 0.0);

    const double defaults[] = { 0.5, 0.5, 0.47, 0.5, 1.0 };
    for (int i = 0; i < FlangerEffect::numParameters; ++i)
        EXPECT_FLOAT_EQ ((float) effect.getParameter (i), (float) defaults[i]) << i;

    // Texts before the first prepare use 44.1 kHz.
    EXPECT_EQ (effect.getParameterText (0), "12.6 s");
    EXPECT_EQ (effect.getParameterText (1), "2.8 ms"); // 125 samples
    EXPECT_EQ (effect.getParameterText (2), "47%");
    EXPECT_EQ (effect.getParameterText (3), "50%");
    EXPECT_EQ (effect.getParameterText (4), "100%");

    effect.prepare (48000, 2047);
    EXPECT_EQ (effect.getParameterText (1), "2.8 ms") << "as long at every rate";

    struct Case
    {
        FlangerParameter parameter;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { FlangerParameter::rate, 1.0, "1.6 s" },    { FlangerParameter::rate, 0.0, "-" },
        { FlangerParameter::rate, 0.016, "-" },      { FlangerParameter::rate, 0.1, "66.1 s" },
        { FlangerParameter::depth, 1.0, "11.3 ms" }, { FlangerParameter::depth, 0.0, "0.0 ms" },
        { FlangerParameter::mix, 0.256, "26%" },
    };
    for (const auto& c : cases)
    {
        effect.setParameter ((int) c.parameter, c.value);
        EXPECT_EQ (effect.getParameterText ((int) c.parameter), c.text) << c.value;
    }

    // Only the shown three are saved.
    juce::MemoryBlock state;
    effect.getState (state);
    EXPECT_EQ (state.getSize(), 16u);
}

TEST (FlangerEffect, TheDefaultsSweepOverTwelvePointSixSecondsUpTo125Samples)
{
    constexpr int rate = 44100;
    const double period = std::pow (10.0, 1.1) * rate;

    FlangerEffect effect;
    const auto echoes = echoesOf (wetOutput (effect, (size_t) (2.2 * period), rate));
    ASSERT_GT (echoes.size(), 1000u);

    double longest = 0.0;
    size_t longestLater = 0;
    double longestLaterDelay = 0.0;
    for (const auto& echo : echoes)
    {
        ASSERT_NEAR (echo.delay, sweptDelay (echo.click, period, 125.0, 0.0), 0.1) << "click at " << echo.click;
        longest = std::max (longest, echo.delay);
        if (echo.click > period / 2 && echo.click < 1.5 * period && echo.delay > longestLaterDelay)
        {
            longestLaterDelay = echo.delay;
            longestLater = echo.click;
        }
    }

    EXPECT_NEAR (longest, 125.0, 0.1);
    EXPECT_NEAR ((double) longestLater, period, (double) clickSpacing) << "the sweep's second top";
}

TEST (FlangerEffect, TheDelaysAndThePeriodLastAsLongAtEveryRate)
{
    for (const int rate : { 44100, 48000, 96000 })
    {
        SCOPED_TRACE (rate);
        const double period = std::pow (10.0, 2.0 - 3.0 * 0.6) * rate; // "rate" 1: 1.6 s
        const double longest = 125.0 * rate / 44100.0;                 // 2.83 ms
        FlangerEffect effect;
        effect.setParameter ((int) FlangerParameter::rate, 1.0);

        const auto echoes = echoesOf (wetOutput (effect, (size_t) (2.5 * period), rate));
        ASSERT_GT (echoes.size(), 100u);
        double longestHeard = 0.0;
        for (const auto& echo : echoes)
        {
            ASSERT_NEAR (echo.delay, sweptDelay (echo.click, period, longest, 0.0), 0.1) << "click at " << echo.click;
            longestHeard = std::max (longestHeard, echo.delay);
        }
        EXPECT_NEAR (longestHeard * 1000.0 / rate, 2.834, 0.005) << "ms";
        EXPECT_EQ (effect.getParameterText (1), "2.8 ms");
    }
}

TEST (FlangerEffect, MinDelayAndDepthSetTheSweepsSpan)
{
    constexpr int rate = 44100; // the delays in samples as counted at 44.1 kHz
    const double period = std::pow (10.0, 0.2) * rate;

    struct Case
    {
        double depth, minDelay;
        double longest, shortest; // samples
    };
    const Case cases[] = { { 1.0, 1.0, 500.0, 0.0 }, { 0.5, 0.5, 125.0, 62.5 }, { 0.8, 0.25, 320.0, 240.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "depth " << c.depth << ", min delay " << c.minDelay);
        FlangerEffect effect;
        effect.setParameter ((int) FlangerParameter::rate, 1.0);
        effect.setParameter ((int) FlangerParameter::depth, c.depth);
        effect.setParameter ((int) FlangerParameter::minDelay, c.minDelay);

        const auto wet = wetOutput (effect, (size_t) (1.2 * period), rate, longDelaySpacing);
        for (const auto& echo : echoesOf (wet, longDelaySpacing))
            ASSERT_NEAR (echo.delay, sweptDelay (echo.click, period, c.longest, c.shortest), 0.1)
                << "click at " << echo.click;
    }
}

TEST (FlangerEffect, RateZeroHoldsTheLongestDelayAndShowsADash)
{
    FlangerEffect effect;
    effect.setParameter ((int) FlangerParameter::rate, 0.0);
    effect.setParameter ((int) FlangerParameter::depth, 1.0);
    EXPECT_EQ (effect.getParameterText (0), "-");

    const auto echoes = echoesOf (wetOutput (effect, 44440, 44100, longDelaySpacing), longDelaySpacing);
    ASSERT_EQ (echoes.size(), 44u);
    for (const auto& echo : echoes)
        EXPECT_NEAR (echo.delay, 500.0, 1.0e-3) << "click at " << echo.click;
}

TEST (FlangerEffect, ChangingFeedbackRestartsTheSweep)
{
    constexpr int rate = 44100;
    FlangerEffect effect;
    effect.setParameter ((int) FlangerParameter::rate, 1.0);
    effect.setParameter ((int) FlangerParameter::mix, 1.0);
    effect.prepare (rate, 2047);

    // A quarter of a sweep on: the delay is far from its top.
    const auto quarter = (size_t) (std::pow (10.0, 0.2) * rate / 4.0) / clickSpacing * clickSpacing;
    auto echoes = echoesOf (runBlocks (effect, bothChannels (clicks (quarter)), 512, rate).left);
    ASSERT_FALSE (echoes.empty());
    EXPECT_LT (echoes.back().delay, 110.0);

    effect.setParameter ((int) FlangerParameter::feedback, 0.5); // the value it had
    echoes = echoesOf (runBlocks (effect, bothChannels (clicks (clickSpacing)), 512, rate).left);
    ASSERT_EQ (echoes.size(), 1u);
    EXPECT_NEAR (echoes[0].delay, 125.0, 0.01);
}

TEST (FlangerEffect, MixZeroIsTheInputAndMixOneTheInvertedDelayedSignal)
{
    Stereo input { std::vector<float> (6000), std::vector<float> (6000) };
    juce::Random random (9);
    for (size_t t = 0; t < input.size(); ++t)
    {
        input.left[t] = random.nextFloat() - 0.5f;
        input.right[t] = random.nextFloat() - 0.5f;
    }

    FlangerEffect dry;
    dry.setParameter ((int) FlangerParameter::mix, 0.0);
    const auto output = prepareAndRun (dry, input, 333, 44100);
    EXPECT_EQ (output.left, input.left);
    EXPECT_EQ (output.right, input.right);

    // A frozen sweep of 125 samples: the click comes back inverted after 125 samples, and the
    // feedback (gain 1.9 x 0.267 - 0.95) brings it again 126 samples later.
    const float feedbackGain = (float) (1.9 * 0.267 - 0.95);
    FlangerEffect mixed, wet;
    mixed.setParameter ((int) FlangerParameter::rate, 0.0);
    wet.setParameter ((int) FlangerParameter::rate, 0.0);
    wet.setParameter ((int) FlangerParameter::mix, 1.0);
    const auto some = prepareAndRun (mixed, bothChannels (impulse (300)), 64, 44100);
    const auto all = prepareAndRun (wet, bothChannels (impulse (300)), 64, 44100);

    for (size_t t = 0; t < all.size(); ++t)
    {
        const float delayed = t == 125 ? 1.0f : t == 251 ? feedbackGain : 0.0f;
        ASSERT_NEAR (all.left[t], -delayed, 1.0e-6f) << "sample " << t;
        ASSERT_NEAR (some.left[t], (t == 0 ? 0.53f : 0.0f) - 0.47f * delayed, 1.0e-6f) << "sample " << t;
    }
}

TEST (FlangerEffect, TheOutputHardlyDependsOnTheHostBlockLength)
{
    // Only a delayed value below 1e-10 at a block's end is dropped; nothing else sees the blocks.
    constexpr int rate = 48000;
    const auto input = bothChannels (clicks (30000));
    FlangerEffect reference;
    reference.setParameter ((int) FlangerParameter::rate, 1.0);
    const auto expected = prepareAndRun (reference, input, 4096, rate);

    for (const int block : { 1, 7, 512, 1024 })
    {
        FlangerEffect effect;
        effect.setParameter ((int) FlangerParameter::rate, 1.0);
        const auto output = prepareAndRun (effect, input, block, rate);
        for (size_t t = 0; t < input.size(); ++t)
            ASSERT_NEAR (output.left[t], expected.left[t], 1.0e-6f) << "blocks of " << block << ", sample " << t;
    }
}

TEST (FlangerEffect, ABadSampleDoesNotCirculate)
{
    auto input = bothChannels (clicks (20000));
    input.left[10] = std::numeric_limits<float>::quiet_NaN();
    input.right[20] = std::numeric_limits<float>::infinity();

    FlangerEffect effect;
    const auto output = prepareAndRun (effect, input, 512, 44100);
    for (size_t t = 30; t < output.size(); ++t)
    {
        ASSERT_TRUE (std::isfinite (output.left[t])) << "sample " << t;
        ASSERT_TRUE (std::isfinite (output.right[t])) << "sample " << t;
    }
}
