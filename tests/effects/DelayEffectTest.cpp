// "Delay": its parameters and their texts, an impulse's echoes at d, 2d, 3d scaled by the feedback
// at every rate and for any host block length, the slapback tap and the dry/wet mix, the shortest
// delay of one sample, stored values outside the knobs' range, and knob changes on running lines.

#include "EffectRunner.h"

#include "effects/DelayEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using namespace effect_tests;
using DelayParameter = DelayEffect::Parameter;

void set (DelayEffect& effect, DelayParameter p, double value)
{
    effect.setParameter ((int) p, value);
}

/** The output's nonzero samples (beyond a tiny level) as {position, value}. */
std::vector<std::pair<size_t, float>> peaksOf (const std::vector<float>& samples)
{
    std::vector<std::pair<size_t, float>> peaks;
    for (size_t t = 0; t < samples.size(); ++t)
        if (std::abs (samples[t]) > 1.0e-6f)
            peaks.emplace_back (t, samples[t]);
    return peaks;
}
} // namespace

TEST (DelayEffect, DescribesItsParametersAndTheirTexts)
{
    DelayEffect effect;
    EXPECT_EQ (effect.getName(), "Delay");
    EXPECT_EQ (effect.getTypeName(), "Delay");
    EXPECT_EQ (effect.getEditorKind(), EditorKind::parameters);
    EXPECT_EQ (effect.getNumPrograms(), 1);
    EXPECT_EQ (effect.getProgramName (0), "default");

    juce::StringArray names;
    effect.getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "Delay Time", "Feedback", "Dry/Wet", "Slapback" }));
    EXPECT_EQ (effect.getParameterName (4), "error");
    EXPECT_EQ (effect.getParameterName (-1), "error");
    EXPECT_EQ (effect.getParameter (4), 0.0);

    struct Case
    {
        DelayParameter parameter;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { DelayParameter::delayTime, 0.5, "500 ms" },     { DelayParameter::delayTime, 0.1, "100 ms" },
        { DelayParameter::delayTime, 0.0123, "12.3 ms" }, { DelayParameter::delayTime, 1.0, "1000 ms" },
        { DelayParameter::feedback, 0.25, "25%" },        { DelayParameter::feedback, 0.256, "26%" },
        { DelayParameter::dryWet, 1.0, "100%" },          { DelayParameter::slapback, 0.0, "0%" },
    };

    // The defaults first.
    EXPECT_EQ (effect.getParameter (0), 0.5);
    EXPECT_EQ (effect.getParameter (1), 0.25);
    EXPECT_EQ (effect.getParameter (2), 1.0);
    EXPECT_EQ (effect.getParameter (3), 0.0);

    for (const auto& c : cases)
    {
        set (effect, c.parameter, c.value);
        EXPECT_EQ (effect.getParameterText ((int) c.parameter), c.text) << c.value;
    }
}

TEST (DelayEffect, LaysFeedbackAndSlapbackSideBySideWhenGroupsAreFew)
{
    DelayEffect effect;
    std::vector<int> three, four;
    effect.getParameterLayout (3, three);
    effect.getParameterLayout (4, four);
    EXPECT_EQ (three, (std::vector<int> { 0, -2, 1, 3, -2, 2 }));
    EXPECT_EQ (four, (std::vector<int> { 0, -2, 1, -2, 3, -2, 2 }));
}

TEST (DelayEffect, AnImpulseEchoesAtMultiplesOfTheDelayForAnyHostBlock)
{
    for (const int rate : { 44100, 48000, 96000 })
    {
        const int d = (int) (0.1f * (float) rate); // "Delay Time" 100 ms
        const auto input = bothChannels (impulse ((size_t) (4 * d + 10)));
        std::vector<float> reference;

        for (const int block : { 1, 7, 512, 1024, 4096 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << block);
            DelayEffect effect;
            set (effect, DelayParameter::delayTime, 0.1);
            set (effect, DelayParameter::feedback, 0.5);
            const auto output = prepareAndRun (effect, input, block, rate);

            const auto peaks = peaksOf (output.left);
            ASSERT_EQ (peaks.size(), 5u);
            for (size_t k = 0; k < peaks.size(); ++k)
            {
                EXPECT_EQ (peaks[k].first, k * (size_t) d);
                EXPECT_EQ (peaks[k].second, std::pow (0.5f, (float) k));
            }
            EXPECT_EQ (output.right, output.left);

            if (reference.empty())
                reference = output.left;
            EXPECT_EQ (output.left, reference) << "the same samples for every block length";
        }
    }
}

TEST (DelayEffect, MixesTheSlapbackTapAndTheDrySignal)
{
    constexpr int rate = 48000;
    DelayEffect effect;
    set (effect, DelayParameter::delayTime, 0.01); // 480 samples
    set (effect, DelayParameter::feedback, 0.5);
    set (effect, DelayParameter::slapback, 0.25);
    set (effect, DelayParameter::dryWet, 0.5);

    // Left an impulse, right half one: the channels run their own lines.
    const Stereo input { impulse (1500), impulse (1500, 0, 0.5f) };
    const auto output = prepareAndRun (effect, input, 512, rate);

    // y = p + 0.25 p[t - d], p = x + 0.5 p[t - d]; out = 0.5 x + 0.5 y.
    const std::vector<std::pair<size_t, float>> expected = {
        { 0, 1.0f }, { 480, 0.375f }, { 960, 0.1875f }, { 1440, 0.09375f }
    };
    EXPECT_EQ (peaksOf (output.left), expected);
    for (size_t t = 0; t < output.size(); ++t)
        ASSERT_EQ (output.right[t], 0.5f * output.left[t]) << "sample " << t;
}

TEST (DelayEffect, ADelayTimeOfZeroStillEchoesOneSampleLater)
{
    DelayEffect effect;
    set (effect, DelayParameter::delayTime, 0.0);
    set (effect, DelayParameter::feedback, 0.9);
    const auto output = prepareAndRun (effect, bothChannels (impulse (64)), 7, 44100);

    for (size_t t = 0; t < output.size(); ++t)
        ASSERT_FLOAT_EQ (output.left[t], std::pow (0.9f, (float) t)) << "sample " << t;
}

TEST (DelayEffect, StoredValuesOutsideTheKnobsRangeAreHeldToIt)
{
    constexpr int rate = 44100;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        std::vector<double> values;
    };
    const Case cases[] = {
        { "feedback 1.5 and a delay of 1.5 s", floatBlock ({ 1.0f, 1.5f, 1.5f, 1.0f, 0.0f }), { 1.0, 1.0, 1.0, 0.0 } },
        { "feedback 1.0", floatBlock ({ 1.0f, 0.01f, 1.0f, 1.0f, 0.0f }), { 0.01f, 1.0, 1.0, 0.0 } },
        { "negative values", floatBlock ({ 1.0f, -3.0f, -0.5f, -1.0f, -2.0f }), { 0.0, 0.0, 0.0, 0.0 } },
        { "NaN values keep the defaults", floatBlock ({ 1.0f, nan, nan, 0.5f, nan }), { 0.5, 0.25, 0.5, 0.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DelayEffect effect;
        effect.setState (c.state.getData(), (int) c.state.getSize());
        for (int i = 0; i < DelayEffect::numParameters; ++i)
            EXPECT_FLOAT_EQ ((float) effect.getParameter (i), (float) c.values[(size_t) i]) << "parameter " << i;

        const auto output = prepareAndRun (effect, bothChannels (impulse (3 * rate)), 512, rate);
        for (size_t t = 0; t < output.size(); ++t)
            ASSERT_TRUE (std::isfinite (output.left[t])) << "sample " << t;
    }

    // A full second of delay is the line's longest: the echo comes one second later.
    DelayEffect longest;
    set (longest, DelayParameter::delayTime, 7.0);
    const auto output = prepareAndRun (longest, bothChannels (impulse (2 * rate)), 4096, rate);
    EXPECT_EQ (peaksOf (output.left), (std::vector<std::pair<size_t, float>> { { 0, 1.0f }, { rate, 0.25f } }));
}

namespace
{
/** The peak of each second of a 110 Hz sine of the given level played for `seconds` through the
    delay at full feedback (the delay of 0.5 s holds 55 of its periods, so every echo adds to the
    last), then two seconds of silence. */
std::vector<float> peaksPerSecondAtFullFeedback (int seconds, float level)
{
    constexpr int rate = 44100;
    DelayEffect effect;
    set (effect, DelayParameter::feedback, 1.0);

    std::vector<float> sine ((size_t) ((seconds + 2) * rate), 0.0f);
    for (size_t t = 0; t < (size_t) (seconds * rate); ++t)
        sine[t] = level * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * (double) t / rate);

    const auto output = prepareAndRun (effect, bothChannels (sine), 512, rate);
    std::vector<float> peaks;
    for (size_t start = 0; start < output.size(); start += rate)
    {
        float peak = 0.0f;
        for (size_t t = start; t < std::min (output.size(), start + rate); ++t)
            peak = std::max ({ peak, std::abs (output.left[t]), std::abs (output.right[t]) });
        peaks.push_back (peak);
    }
    return peaks;
}

void expectFullFeedbackRingsOnBelowFullScale (int seconds)
{
    for (const float level : { 0.25f, 0.5f, 0.9f })
    {
        SCOPED_TRACE (testing::Message() << "a sine at " << level);
        const auto peaks = peaksPerSecondAtFullFeedback (seconds, level);
        for (size_t second = 0; second < peaks.size(); ++second)
            ASSERT_LT (peaks[second], ATKMonoDelay::loopLimit + 1.0e-6f) << "second " << second;
        EXPECT_GT (peaks.back(), 0.9f * ATKMonoDelay::loopLimit) << "it rings on after the input ends";
    }
}
} // namespace

TEST (DelayEffect, FullFeedbackRingsOnBelowFullScale)
{
    expectFullFeedbackRingsOnBelowFullScale (6);
}

TEST (DelayEffectLong, FullFeedbackRingsOnBelowFullScaleForAMinute)
{
    expectFullFeedbackRingsOnBelowFullScale (60);
}

TEST (DelayEffect, EchoesWithinTheLoopLimitAreUntouched)
{
    // A click just within the knee of the limit, echoed at full feedback: every echo as loud.
    constexpr int rate = 44100;
    const float click = 0.94f;
    DelayEffect effect;
    set (effect, DelayParameter::delayTime, 0.01); // 441 samples
    set (effect, DelayParameter::feedback, 1.0);
    const auto output = prepareAndRun (effect, bothChannels (impulse (2000, 0, click)), 512, rate);

    const std::vector<std::pair<size_t, float>> expected = {
        { 0, click }, { 441, click }, { 882, click }, { 1323, click }, { 1764, click }
    };
    EXPECT_EQ (peaksOf (output.left), expected);
}

TEST (DelayEffect, KnobChangesReachRunningLinesAtTheNextBlock)
{
    constexpr int rate = 48000;
    DelayEffect effect;
    set (effect, DelayParameter::delayTime, 0.001); // 48 samples
    set (effect, DelayParameter::feedback, 0.5);
    effect.prepare (rate, 2047);

    auto output = runBlocks (effect, bothChannels (impulse (256)), 256, rate);
    EXPECT_EQ (output.left[0], 1.0f);
    EXPECT_EQ (output.left[48], 0.5f);
    EXPECT_EQ (output.left[96], 0.25f);
    EXPECT_EQ (output.left[240], 0.03125f);

    // Half the delay from the next block on; the line keeps what it holds, so the first block's
    // echo at 240 comes back 24 samples later, 8 samples into the second block.
    set (effect, DelayParameter::delayTime, 0.0005);
    output = runBlocks (effect, bothChannels (impulse (256)), 256, rate);
    EXPECT_EQ (output.left[0], 1.0f);
    EXPECT_EQ (output.left[8], 0.015625f);
    EXPECT_EQ (output.left[24], 0.5f);
    EXPECT_EQ (output.left[48], 0.25f);

    // A new prepare builds silent lines; the knobs stay.
    effect.prepare (rate, 2047);
    EXPECT_EQ (effect.getParameter (0), 0.0005f);
    output = runBlocks (effect, bothChannels (std::vector<float> (256, 0.0f)), 256, rate);
    EXPECT_EQ (peaksOf (output.left).size(), 0u);
}
