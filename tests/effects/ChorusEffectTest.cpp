// "Chorus": its parameters and their texts; Dry/Wet 0 is the input itself; each voice reads the
// input at a delay that wanders around its depth, never less than one sample back even at the
// smallest depth, scaled by Depth and moving faster with Rate; the centre voice reaches both
// channels; the voices start afresh and alike on every prepare; and the output does not depend
// on the host's block length.
//
// A voice's delay is read off a ramp: a line delaying x[t] = t by D gives t - D.

#include "EffectRunner.h"

#include "effects/ATKMonoChorus.h"
#include "effects/ChorusEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
using namespace effect_tests;
using Voice = ATKMonoChorus::Voice;
using Parameter = ChorusEffect::Parameter;

constexpr int rate = 48000;
constexpr int seconds = 4;
constexpr size_t settled = rate / 10; // the line holds the ramp's history from here on

std::vector<float> ramp (size_t length)
{
    std::vector<float> samples (length);
    std::iota (samples.begin(), samples.end(), 0.0f);
    return samples;
}

/** The delay in samples at each sample of a ramp read back by a voice (from `settled` on). */
std::vector<double> delaysOfVoice (Voice voice, float depth, float rateKnob)
{
    ATKMonoChorus::Settings settings;
    settings.depth = depth;
    settings.rate = rateKnob;
    ATKMonoChorus unit (voice, settings);
    unit.setup (rate);

    const auto input = ramp ((size_t) (seconds * rate));
    std::vector<float> output (input.size());
    for (size_t start = 0; start < input.size(); start += 512)
        unit.process (input.data() + start, output.data() + start, 512);

    std::vector<double> delays;
    for (size_t t = settled; t < input.size(); ++t)
        delays.push_back ((double) input[t] - (double) output[t]);
    return delays;
}

/** The voice's middle delay V in samples: factor x (1 + 19 depth) ms at the rate. */
double middleDelay (Voice voice, float depth)
{
    const double factor = voice == Voice::left ? 0.6796 : voice == Voice::right ? 1.2817 : 1.0;
    return factor * (1.0 + 19.0 * depth) * rate / 1000.0;
}

/** How far the delay moves in 10 ms, on average, as a share of V. */
double movementPer10ms (const std::vector<double>& delays, double v)
{
    const size_t step = rate / 100;
    double sum = 0.0;
    size_t count = 0;
    for (size_t t = step; t < delays.size(); t += step, ++count)
        sum += std::abs (delays[t] - delays[t - step]);
    return sum / (double) count / v;
}
} // namespace

TEST (ChorusEffect, DescribesItsParametersAndTheirTexts)
{
    ChorusEffect effect;
    EXPECT_EQ (effect.getName(), "Chorus");
    EXPECT_EQ (effect.getTypeName(), "Chorus");
    EXPECT_EQ (effect.getEditorKind(), EditorKind::parameters);
    EXPECT_EQ (effect.getNumPrograms(), 1);
    EXPECT_EQ (effect.getProgramName (0), "default");

    juce::StringArray names;
    effect.getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ({ "Depth", "Rate", "Dry/Wet" }));
    EXPECT_EQ (effect.getParameterName (3), "error");
    EXPECT_FLOAT_EQ ((float) effect.getParameter (0), 0.5f);
    EXPECT_FLOAT_EQ ((float) effect.getParameter (1), 0.2f);
    EXPECT_FLOAT_EQ ((float) effect.getParameter (2), 0.75f);

    struct Case
    {
        Parameter parameter;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { Parameter::depth, 0.5, "10.5 ms" }, { Parameter::depth, 0.0, "1 ms" },  { Parameter::depth, 1.0, "20 ms" },
        { Parameter::rate, 0.2, "0.58 Hz" },  { Parameter::rate, 1.0, "2.5 Hz" }, { Parameter::rate, 0.0, "0.1 Hz" },
        { Parameter::dryWet, 0.75, "75%" },   { Parameter::dryWet, 0.004, "0%" },
    };
    for (const auto& c : cases)
    {
        effect.setParameter ((int) c.parameter, c.value);
        EXPECT_EQ (effect.getParameterText ((int) c.parameter), c.text) << c.value;
    }

    juce::MemoryBlock state;
    effect.getState (state);
    EXPECT_EQ (state.getSize(), 16u);
}

TEST (ChorusEffect, DryWetZeroIsTheInputItself)
{
    Stereo input { std::vector<float> (5000), std::vector<float> (5000) };
    juce::Random random (3);
    for (size_t t = 0; t < input.size(); ++t)
    {
        input.left[t] = random.nextFloat() - 0.5f;
        input.right[t] = random.nextFloat() - 0.5f;
    }

    for (const int block : { 1, 7, 512, 4096 })
    {
        ChorusEffect effect;
        effect.setParameter ((int) Parameter::dryWet, 0.0);
        const auto output = prepareAndRun (effect, input, block, rate);
        EXPECT_EQ (output.left, input.left) << "blocks of " << block;
        EXPECT_EQ (output.right, input.right) << "blocks of " << block;
    }
}

TEST (ChorusEffect, EachVoiceWandersAroundItsDepth)
{
    for (const auto voice : { Voice::left, Voice::centre, Voice::right })
        for (const float depth : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "voice " << (int) voice << ", depth " << depth);
            const auto delays = delaysOfVoice (voice, depth, 0.2f);
            const double v = middleDelay (voice, depth);
            const auto [shortest, longest] = std::minmax_element (delays.begin(), delays.end());

            // The smoothed noise n stays within -0.99 .. 0.99: the delay V (1 + n) within
            // 0.01 V .. 1.99 V, and at least one sample.
            EXPECT_GE (*shortest, std::max (1.0, 0.01 * v) - 0.01);
            EXPECT_LE (*longest, 1.99 * v + 1.0);
            EXPECT_GT (*longest - *shortest, 0.2 * v) << "the delay wanders";
            EXPECT_NEAR (std::accumulate (delays.begin(), delays.end(), 0.0) / (double) delays.size(), v, 0.5 * v);
        }
}

TEST (ChorusEffect, NoVoiceReadsLessThanOneSampleBack)
{
    // At 2 kHz the smallest depth makes the left voice's V (1 + n) 1.36 (1 + n) samples, which the
    // wandering takes below one sample: the voice reads one sample back then, never the sample
    // being written.
    constexpr int lowRate = 2000;
    ATKMonoChorus::Settings settings;
    settings.depth = 0.0f;
    settings.rate = 1.0f;
    ATKMonoChorus unit (Voice::left, settings);
    unit.setup (lowRate);

    const auto input = ramp ((size_t) (20 * lowRate));
    std::vector<float> output (input.size());
    for (size_t start = 0; start < input.size(); start += 100)
        unit.process (input.data() + start, output.data() + start, 100);

    double shortest = 1.0e9;
    for (size_t t = 100; t < input.size(); ++t)
    {
        const double delay = (double) input[t] - (double) output[t];
        ASSERT_GE (delay, 0.99) << "sample " << t;
        ASSERT_LE (delay, 1.99 * 1.36 + 1.0) << "sample " << t;
        shortest = std::min (shortest, delay);
    }
    EXPECT_LT (shortest, 1.01) << "the wandering reached the one-sample floor";
}

TEST (ChorusEffect, DepthScalesTheWanderingAndRateSpeedsItUp)
{
    // The noise sequence does not depend on the depth: at Depth 1 every delay is twenty times
    // its value at Depth 0 (up to the interpolator's reading of fractions).
    const auto shallow = delaysOfVoice (Voice::centre, 0.0f, 0.2f);
    const auto deep = delaysOfVoice (Voice::centre, 1.0f, 0.2f);
    for (size_t t = 0; t < deep.size(); ++t)
        if (shallow[t] > 1.5)
            ASSERT_NEAR (deep[t], 20.0 * shallow[t], 4.0) << "sample " << t;

    // Rate 1 (2.5 Hz) moves the delays much faster than Rate 0 (0.1 Hz).
    const double v = middleDelay (Voice::centre, 0.5f);
    const double slow = movementPer10ms (delaysOfVoice (Voice::centre, 0.5f, 0.0f), v);
    const double fast = movementPer10ms (delaysOfVoice (Voice::centre, 0.5f, 1.0f), v);
    EXPECT_GT (fast, 5.0 * slow);
}

TEST (ChorusEffect, TheCentreVoiceReachesBothChannels)
{
    // Left a ramp, right silence: channel 1 carries only half the centre voice, which reads
    // channel 0, so it holds the ramp delayed by the centre voice's wandering.
    constexpr float wet = 1.0f;
    ChorusEffect effect;
    effect.setParameter ((int) Parameter::dryWet, wet);
    const Stereo input { ramp ((size_t) rate), std::vector<float> ((size_t) rate, 0.0f) };
    const auto output = prepareAndRun (effect, input, 512, rate);

    const double v = middleDelay (Voice::centre, 0.5f);
    for (size_t t = settled; t < output.size(); ++t)
    {
        const double delay = (double) t - output.right[t] / (0.5 * wet);
        ASSERT_GE (delay, 0.01 * v - 0.01) << "sample " << t;
        ASSERT_LE (delay, 1.99 * v + 1.0) << "sample " << t;
    }

    // Channel 0 is half the left voice and half the centre voice: not the same wandering.
    size_t different = 0;
    for (size_t t = settled; t < output.size(); ++t)
        different += std::abs (output.left[t] - 2.0f * output.right[t]) > 1.0f ? 1 : 0;
    EXPECT_GT (different, output.size() / 2);
}

TEST (ChorusEffect, VoicesStartAfreshAndAlikeOnEveryPrepare)
{
    const auto input = bothChannels (ramp (20000));

    ChorusEffect first, second;
    const auto expected = prepareAndRun (first, input, 512, rate);
    EXPECT_EQ (prepareAndRun (second, input, 512, rate).left, expected.left);

    // The first one prepared again runs as if new; another rate gives other voices.
    EXPECT_EQ (prepareAndRun (first, input, 512, rate).left, expected.left);
    EXPECT_NE (prepareAndRun (first, input, 512, 44100).left, expected.left);
}

TEST (ChorusEffect, TheOutputDoesNotDependOnTheHostBlockLength)
{
    Stereo input { std::vector<float> (10000), std::vector<float> (10000) };
    for (size_t t = 0; t < input.size(); ++t)
    {
        input.left[t] = (float) std::sin (0.01 * (double) t);
        input.right[t] = (float) std::cos (0.013 * (double) t);
    }

    ChorusEffect reference;
    const auto expected = prepareAndRun (reference, input, 1024, rate);

    for (const int block : { 1, 7, 512, 4096 })
    {
        ChorusEffect effect;
        const auto output = prepareAndRun (effect, input, block, rate);
        EXPECT_EQ (output.left, expected.left) << "blocks of " << block;
        EXPECT_EQ (output.right, expected.right) << "blocks of " << block;
    }
}
