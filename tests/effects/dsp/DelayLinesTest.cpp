// The delay lines of the filter graph and the chorus's noise smoother: the fixed line is the comb
// its formula gives for any delay and any cutting of the input into blocks, refuses delays and
// feedbacks outside its limits with its own messages, and has no feedback to apply at delay 0;
// the variable line reads whole and fractional delays through its all-pass interpolator, keeps
// every delay within its history and feeds back at its central delay; neither lets a bad sample
// circulate. The ladder stage of the graph stays within its bound.

#include "effects/dsp/MyLowpassFilter.h"
#include "effects/dsp/PointerFilters.h"
#include "effects/dsp/UniversalFixedDelayLineFilter.h"
#include "effects/dsp/UniversalVariableDelayLineFilter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
using FixedLine = ATK::UniversalFixedDelayLineFilter<float>;
using VariableLine = ATK::UniversalVariableDelayLineFilter<float>;

constexpr int rate = 48000;

/** source -> one-input filter -> sink, run over the input in pieces of the given lengths (the
    last length repeats). */
template <typename Filter>
std::vector<float> runCut (Filter& filter, const std::vector<float>& input, const std::vector<int>& pieces)
{
    ATK::InPointerFilter<float> source;
    ATK::OutPointerFilter<float> sink;
    for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &filter, &sink })
    {
        f->setInputSamplingRate (rate); // starts the filter afresh
        f->setOutputSamplingRate (rate);
    }
    filter.setInputPort (0, &source, 0);
    sink.setInputPort (0, &filter, 0);

    std::vector<float> output (input.size());
    size_t start = 0, piece = 0;
    while (start < input.size())
    {
        const size_t n = std::min ((size_t) pieces[std::min (piece++, pieces.size() - 1)], input.size() - start);
        source.setPointer (input.data() + start, (int64_t) n);
        sink.setPointer (output.data() + start, (int64_t) n);
        sink.process ((int64_t) n);
        start += n;
    }
    return output;
}

/** The comb the fixed line computes, written out over whole arrays. */
std::vector<float> combReference (const std::vector<float>& x, int d, float feedback, float feedforward, float blend)
{
    std::vector<float> p (x.size()), y (x.size());
    for (size_t t = 0; t < x.size(); ++t)
    {
        const float delayed = (int) t >= d && d > 0 ? p[t - (size_t) d] : 0.0f;
        p[t] = x[t] + (d > 0 ? feedback * delayed : 0.0f);
        y[t] = blend * p[t] + feedforward * (d > 0 ? delayed : p[t]);
    }
    return y;
}

std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> samples (length);
    for (auto& s : samples)
        s = uniform (generator);
    return samples;
}

/** source (signal) and delays -> variable line -> sink, in blocks of `block` samples. */
std::vector<float> runVariable (VariableLine& line, const std::vector<float>& input, const std::vector<float>& delays,
                                int block = 256)
{
    ATK::InPointerFilter<float> source, delaySource;
    ATK::OutPointerFilter<float> sink;
    line.setInputPort (0, &source, 0);
    line.setInputPort (1, &delaySource, 0);
    sink.setInputPort (0, &line, 0);
    for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &delaySource, &line, &sink })
    {
        f->setInputSamplingRate (rate);
        f->setOutputSamplingRate (rate);
    }

    std::vector<float> output (input.size());
    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        const size_t n = std::min ((size_t) block, input.size() - start);
        source.setPointer (input.data() + start, (int64_t) n);
        delaySource.setPointer (delays.data() + start, (int64_t) n);
        sink.setPointer (output.data() + start, (int64_t) n);
        sink.process ((int64_t) n);
    }
    return output;
}

template <typename Function>
std::string messageOf (Function&& call)
{
    try
    {
        call();
    }
    catch (const std::out_of_range& e)
    {
        return e.what();
    }
    return "(nothing thrown)";
}
} // namespace

//==============================================================================
TEST (FixedDelayLine, IsTheCombItsFormulaGivesForAnyCuttingOfTheInput)
{
    struct Case
    {
        int delay;
        float feedback, feedforward, blend;
    };
    const Case cases[] = {
        { 0, 0.0f, 1.0f, 0.0f },      // the defaults: a pass-through
        { 1, 0.5f, 0.0f, 1.0f },      // the shortest feedback comb
        { 100, 0.25f, 0.0f, 1.0f },   // the delay effect's comb
        { 3000, -0.75f, 0.5f, 1.0f }, // longer than any block, with a slapback
        { 4799, 1.0f, 0.3f, 0.6f },   // the longest delay the line holds, feedback at its limit
        { 700, 0.0f, 1.0f, 0.0f },    // a plain delay
        { 5, -0.5f, 1.0f, 0.5f },     // an all-pass-like comb
    };
    const std::vector<std::vector<int>> cuttings = { { 1 }, { 7 }, { 512 }, { 1024 }, { 4096 }, { 1, 3000, 5, 999 } };
    const auto input = noise (12000, 3);

    for (const auto& c : cases)
    {
        const auto expected = combReference (input, c.delay, c.feedback, c.feedforward, c.blend);

        for (const auto& pieces : cuttings)
        {
            SCOPED_TRACE (testing::Message() << "delay " << c.delay << ", pieces of " << pieces[0]);
            FixedLine line (4800);
            line.setDelay (c.delay);
            line.setFeedback (c.feedback);
            line.setFeedforward (c.feedforward);
            line.setBlend (c.blend);

            const auto output = runCut (line, input, pieces);
            for (size_t t = 0; t < input.size(); ++t)
                ASSERT_NEAR (output[t], expected[t], 1.0e-5f) << "sample " << t;
        }
    }
}

TEST (FixedDelayLine, AnImpulseEchoesAtMultiplesOfTheDelayScaledByTheFeedback)
{
    FixedLine line (48100);
    line.setDelay (441);
    line.setFeedback (0.5f);
    line.setFeedforward (0.0f);
    line.setBlend (1.0f);

    std::vector<float> input (2000, 0.0f);
    input[0] = 1.0f;
    const auto output = runCut (line, input, { 256 });

    for (size_t t = 0; t < output.size(); ++t)
    {
        const float expected = t % 441 == 0 ? std::pow (0.5f, (float) (t / 441)) : 0.0f;
        ASSERT_EQ (output[t], expected) << "sample " << t;
    }
}

TEST (FixedDelayLine, RefusesDelaysAndFeedbacksOutsideItsLimits)
{
    FixedLine line (100);
    EXPECT_EQ (messageOf ([&] { line.setDelay (100); }), "Delay must be less than delay line size");
    EXPECT_EQ (messageOf ([&] { line.setDelay (-1); }), "Delay must be positive");
    line.setDelay (99);
    EXPECT_EQ (line.getDelay(), 99);

    for (const float feedback : { 1.5f, -1.01f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (messageOf ([&] { line.setFeedback (feedback); }),
                   "Feedback must be between -1 and 1 to avoid divergence")
            << feedback;

    line.setFeedback (-1.0f);
    EXPECT_EQ (line.getFeedback(), -1.0f);
    EXPECT_EQ (line.getDelay(), 99) << "a refused value changes nothing";
}

TEST (FixedDelayLine, AtDelayZeroTheFeedbackHasNothingToFeedBack)
{
    FixedLine line (100);
    line.setFeedback (0.9f);
    line.setBlend (1.0f);
    line.setFeedforward (0.5f);

    const auto input = noise (1000, 5);
    const auto output = runCut (line, input, { 64 });
    for (size_t t = 0; t < input.size(); ++t)
        ASSERT_FLOAT_EQ (output[t], 1.5f * input[t]) << "sample " << t;
}

TEST (FixedDelayLine, ASampleThatIsNotFiniteDoesNotCirculate)
{
    FixedLine line (1000);
    line.setDelay (10);
    line.setFeedback (0.9f);
    line.setFeedforward (0.0f);
    line.setBlend (1.0f);

    std::vector<float> input (5000, 0.0f);
    input[3] = std::numeric_limits<float>::quiet_NaN();
    input[4] = std::numeric_limits<float>::infinity();
    input[20] = 1.0f;
    const auto output = runCut (line, input, { 32 });

    for (size_t t = 0; t < output.size(); ++t)
        ASSERT_TRUE (std::isfinite (output[t])) << "sample " << t;
    EXPECT_FLOAT_EQ (output[30], 0.9f) << "the line still echoes";
}

//==============================================================================
TEST (VariableDelayLine, AWholeDelayReadsTheSignalExactlyThatFarBack)
{
    for (const float delay : { 1.0f, 2.0f, 37.0f, 2999.0f })
    {
        VariableLine line (3000);
        const auto input = noise (8000, 7);
        const auto output = runVariable (line, input, std::vector<float> (input.size(), delay));

        for (size_t t = 0; t < input.size(); ++t)
        {
            const float expected = t >= (size_t) delay ? input[t - (size_t) delay] : 0.0f;
            ASSERT_NEAR (output[t], expected, 1.0e-5f) << "delay " << delay << ", sample " << t;
        }
    }
}

TEST (VariableDelayLine, AFractionalDelayDelaysALowToneBetweenItsWholeNeighbours)
{
    // A 100 Hz tone at 48 kHz: the interpolator (coefficient 1 - f) delays such a low tone by
    // k + f / (2 - f), which runs from k at f = 0 to k + 1 as f approaches 1.
    for (const float delay : { 10.25f, 10.5f, 10.75f, 10.999f })
    {
        const double fraction = delay - 10.0;
        const double effective = 10.0 + fraction / (2.0 - fraction);
        VariableLine line (3000);
        std::vector<float> input (9600);
        for (size_t t = 0; t < input.size(); ++t)
            input[t] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * (double) t / rate);

        const auto output = runVariable (line, input, std::vector<float> (input.size(), delay));
        for (size_t t = 4800; t < input.size(); ++t)
            ASSERT_NEAR (output[t],
                         std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * ((double) t - effective) / rate),
                         1.0e-4)
                << "delay " << delay << ", sample " << t;
    }
}

TEST (VariableDelayLine, EveryDelayIsTakenWithinTheHistory)
{
    const auto input = noise (6000, 11);

    VariableLine shortest (300);
    const auto oneSample = runVariable (shortest, input, std::vector<float> (input.size(), 1.0f));
    VariableLine longest (300);
    const auto fullLine = runVariable (longest, input, std::vector<float> (input.size(), 299.0f));

    struct Case
    {
        float delay;
        const std::vector<float>& expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 0.3f, oneSample },      { 0.0f, oneSample },  { -5.0f, oneSample }, { nan, oneSample },
        { -infinity, oneSample }, { 300.0f, fullLine }, { 1.0e9f, fullLine }, { infinity, fullLine }
    };

    for (const auto& c : cases)
    {
        VariableLine line (300);
        EXPECT_EQ (runVariable (line, input, std::vector<float> (input.size(), c.delay), 97), c.expected) << c.delay;
    }
}

TEST (VariableDelayLine, FeedsBackAtItsCentralDelay)
{
    VariableLine line (1000);
    line.setCentralDelay (300);
    line.setFeedback (0.5f);
    line.setFeedforward (0.0f);
    line.setBlend (1.0f);

    std::vector<float> input (1000, 0.0f);
    input[0] = 1.0f;
    const auto output = runVariable (line, input, std::vector<float> (input.size(), 17.5f));

    for (size_t t = 0; t < output.size(); ++t)
    {
        const float expected = t == 0 ? 1.0f : t == 300 ? 0.5f : t == 600 ? 0.25f : t == 900 ? 0.125f : 0.0f;
        ASSERT_EQ (output[t], expected) << "sample " << t;
    }

    line.setCentralDelay (0);
    EXPECT_EQ (line.getCentralDelay(), 1);
    line.setCentralDelay (5000);
    EXPECT_EQ (line.getCentralDelay(), 1000);
}

TEST (VariableDelayLine, ASampleThatIsNotFiniteDoesNotPoisonTheInterpolator)
{
    VariableLine line (200);
    std::vector<float> input (2000, 0.25f);
    input[10] = std::numeric_limits<float>::quiet_NaN();
    const auto output = runVariable (line, input, std::vector<float> (input.size(), 20.5f), 64);

    for (size_t t = 0; t < output.size(); ++t)
        ASSERT_TRUE (std::isfinite (output[t])) << "sample " << t;
    EXPECT_NEAR (output.back(), 0.25f, 1.0e-5f);
}

//==============================================================================
TEST (MyLowpassFilter, SmoothsAndBoundsItsInput)
{
    // Deep in the ladder's linear range the stage is a low-pass with a gain of 80.
    MyLowpassFilter<float> smoother;
    smoother.setCutoff (50.0f);
    const auto settled = runCut (smoother, std::vector<float> (48000, 0.001f), { 512 });
    EXPECT_NEAR (settled.back(), 0.08f, 1.0e-5f);

    // Loud noise never takes it past 0.99.
    MyLowpassFilter<float> loud;
    loud.setCutoff (2000.0f);
    std::vector<float> input = noise (48000, 13);
    for (auto& s : input)
        s *= 10.0f;
    const auto output = runCut (loud, input, { 333 });
    float peak = 0.0f;
    for (const float y : output)
        peak = std::max (peak, std::abs (y));
    EXPECT_EQ (peak, 0.99f);

    // A new rate starts the ladder afresh: the same input gives the same output again.
    MyLowpassFilter<float> again;
    again.setCutoff (2000.0f);
    runCut (again, input, { 333 });
    EXPECT_EQ (runCut (again, input, { 333 }), output);
}
