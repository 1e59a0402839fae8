// The oversampler, the decimator, the offset-volume stage and the white-noise source: a sine
// through oversampling and decimation comes back delayed by four samples, the rate changers keep
// their positions, and the noise follows its formula over the standard generator.

#include "effects/dsp/DecimationFilter.h"
#include "effects/dsp/FilterChain.h"
#include "effects/dsp/OffsetVolumeFilter.h"
#include "effects/dsp/OversamplingFilter.h"
#include "effects/dsp/WhiteNoiseGeneratorFilter.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using Oversampler = ATK::OversamplingFilter<float, ATK::Oversampling6points5order_2<float>>;
using Weights = ATK::Oversampling6points5order_2<float>;

/** source (rate) -> oversampler (2 x rate) -> sink, pulled for twice the input's samples. */
struct OversamplingGraph
{
    explicit OversamplingGraph (int rate)
    {
        oversampler.setInputPort (0, &source, 0);
        sink.setInputPort (0, &oversampler, 0);
        source.setInputSamplingRate (rate);
        oversampler.setInputSamplingRate (rate);
        // The oversampler makes two samples from each input, so its output and the sink must run
        // at twice the rate. The source and the oversampler's input stay at the base rate.
        oversampler.setOutputSamplingRate (2 * rate);
        sink.setInputSamplingRate (2 * rate);
    }

    std::vector<float> run (const std::vector<float>& input)
    {
        std::vector<float> output (input.size() * 2);
        // The source reads the caller's buffer and the sink writes the local one, so both pointers
        // are set afresh on each run before the sink pulls anything.
        source.setPointer (input.data(), (int64_t) input.size());
        sink.setPointer (output.data(), (int64_t) output.size());
        sink.process ((int64_t) output.size());
        return output;
    }

    ATK::InPointerFilter<float> source;
    Oversampler oversampler;
    ATK::OutPointerFilter<float> sink;
};

/** source -> oversampler -> decimator -> sink, as the amp and the pedals put them. */
struct RoundTrip : public FilterChain
{
    explicit RoundTrip (int rate)
    {
        oversampler.setInputPort (0, &source, 0);
        decimator.setInputPort (0, &oversampler, 0);
        sink.setInputPort (0, &decimator, 0);
        source.setInputSamplingRate (rate);
        oversampler.setInputSamplingRate (rate);
        oversampler.setOutputSamplingRate (2 * rate);
        decimator.setInputSamplingRate (2 * rate);
        decimator.setOutputSamplingRate (rate);
        sink.setInputSamplingRate (rate);
        // Comes last, once the ports are connected and the rates are set, because it completes a
        // chain that must already be whole.
        finishBuild();
    }

    Oversampler oversampler;
    ATK::DecimationFilter<float> decimator;
};

// `offset` shifts the sine in samples and may be fractional. With -4.0, index 4 computes sin (0),
// so the result is the same sine four samples late; -3.5 puts that zero crossing between indices 3
// and 4.
std::vector<float> sine (double frequency, int rate, int length, double offset = 0.0)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] =
            (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * ((double) i + offset) / rate));
    return samples;
}

/** The interpolator's output at position z for the six inputs y[0] = y(-6) .. y[5] = y(-1). */
double interpolate (const double* y, double z)
{
    const auto& c = Weights::coefficients;
    // The six inputs are paired around their centre, halfway between y[2] = y(-4) and y[3] =
    // y(-3), and z is measured from there: z = -0.5 lands on y(-4) and z = 0 on the midpoint. Sums
    // feed the even powers of z and differences the odd ones, so a constant input leaves the odd
    // powers at zero.
    const double even1 = y[3] + y[2], odd1 = y[3] - y[2];
    const double even2 = y[4] + y[1], odd2 = y[4] - y[1];
    const double even3 = y[5] + y[0], odd3 = y[5] - y[0];
    const double c0 = c[0] * even1 + c[1] * even2 + c[2] * even3;
    const double c1 = c[3] * odd1 + c[4] * odd2 + c[5] * odd3;
    const double c2 = c[6] * even1 + c[7] * even2 + c[8] * even3;
    const double c3 = c[9] * odd1 + c[10] * odd2 + c[11] * odd3;
    const double c4 = c[12] * even1 + c[13] * even2 + c[14] * even3;
    const double c5 = c[15] * odd1 + c[16] * odd2 + c[17] * odd3;
    // Horner's scheme for the fifth-degree polynomial in z; at z = 0 only c0 is left.
    return ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
}

/** The gain the interpolator gives a sine at position z: the published design trades a slight
    droop in the band for its rejection of images (0.06 dB at 1 kHz and 44.1 kHz). */
double interpolatorGain (double frequency, int rate, double z)
{
    double re = 0, im = 0;
    for (int tap = 0; tap < 6; ++tap)
    {
        // The interpolator is linear in its inputs, so for a fixed z it is a six-tap FIR filter.
        // Feeding it a one in a single tap and zeros elsewhere reads off that tap's weight.
        double impulse[6] = {};
        impulse[tap] = 1.0;
        const double weight = interpolate (impulse, z);
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (tap - 6) / rate;
        re += weight * std::cos (phase);
        im += weight * std::sin (phase);
    }
    // The magnitude drops the phase, so the delay is not part of this figure; the tests put it
    // into the expected sine through its offset.
    return std::hypot (re, im);
}

std::vector<float> scaled (std::vector<float> samples, double gain)
{
    for (auto& x : samples)
        x = (float) (x * gain);
    return samples;
}

/** Residual energy of `actual` against `expected` from sample `from` on, in dB of the expected. */
double residualDb (const std::vector<float>& actual, const std::vector<float>& expected, size_t from)
{
    // `expected` must be at least as long as `actual` and must not be silent from `from` on, since
    // its energy is the divisor. A result of -60 dB means the error holds a millionth of the
    // expected energy; a perfect match gives minus infinity, which still passes an upper limit.
    double error = 0, energy = 0;
    for (size_t i = from; i < actual.size(); ++i)
    {
        error += ((double) actual[i] - expected[i]) * ((double) actual[i] - expected[i]);
        energy += (double) expected[i] * expected[i];
    }
    return 10.0 * std::log10 (error / energy);
}
} // namespace

//==============================================================================
TEST (Oversampler, AConstantComesOutAtBothPositions)
{
    OversamplingGraph graph (44100);
    const auto output = graph.run (std::vector<float> (64, 1.0f));

    // For a constant of 1, c0 is twice the sum of the first three coefficients, and it is the
    // whole output at z = 0. That sum therefore has to be 1 for a constant to keep its level.
    EXPECT_NEAR (2.0 * ((double) Weights::coefficients[0] + Weights::coefficients[1] + Weights::coefficients[2]), 1.0,
                 1e-7);
    // The first 16 outputs come from 8 inputs, more than the six the interpolator spans, so by
    // then the silence before the signal has left its window.
    for (size_t i = 16; i < output.size(); ++i)
        EXPECT_NEAR (output[i], 1.0f, 2e-7f) << i;
}

TEST (Oversampler, TheSignalIsDelayedByFourInputSamples)
{
    for (const int rate : { 44100, 48000, 96000 })
    {
        const int length = rate / 4;
        OversamplingGraph graph (rate);
        const auto output = graph.run (sine (1000.0, rate, length));

        // The two output positions are compared separately because each has its own delay and its
        // own gain.
        std::vector<float> even, odd;
        for (int j = 0; j < length; ++j)
        {
            even.push_back (output[(size_t) (2 * j)]);
            odd.push_back (output[(size_t) (2 * j + 1)]);
        }

        // Output 2j sits at input j - 4, output 2j + 1 halfway to input j - 3.
        const double evenGain = interpolatorGain (1000.0, rate, -0.5), oddGain = interpolatorGain (1000.0, rate, 0.0);
        // The expected sines are scaled by the computed gain, so the residuals alone would not
        // reveal a large droop. This limit bounds it.
        EXPECT_GT (20.0 * std::log10 (evenGain), -0.1) << rate;
        EXPECT_LT (residualDb (even, scaled (sine (1000.0, rate, length, -4.0), evenGain), 16), -90.0) << rate;
        EXPECT_LT (residualDb (odd, scaled (sine (1000.0, rate, length, -3.5), oddGain), 16), -90.0) << rate;
    }
}

TEST (Oversampler, OversamplingThenDecimatingGivesTheSineBackFourSamplesLater)
{
    for (const int rate : { 44100, 48000, 96000 })
    {
        RoundTrip chain (rate);
        auto signal = sine (1000.0, rate, rate / 2);
        chain.process (signal.data(), signal.data(), (int) signal.size()); // in blocks of 1024

        // Decimating by two keeps outputs 0, 2, 4 and so on, which are the ones at z = -0.5. That
        // is why the delay is a whole four samples and only that position's gain applies.
        const auto expected = scaled (sine (1000.0, rate, rate / 2, -4.0), interpolatorGain (1000.0, rate, -0.5));
        EXPECT_LT (residualDb (signal, expected, 16), -60.0) << rate;
    }
}

TEST (Oversampler, RunsWithoutAllocatingOnceFinished)
{
    RoundTrip chain (48000);
    auto signal = sine (440.0, 48000, 4096);
    EXPECT_NO_HEAP_TRAFFIC (chain.process (signal.data(), signal.data(), 4096));
    // A second, much shorter call checks that a change of length does not allocate either.
    EXPECT_NO_HEAP_TRAFFIC (chain.process (signal.data(), signal.data(), 100));
}

//==============================================================================
TEST (Decimator, KeepsEveryFactorthSampleOrRepeatsTheFirstWhenTheRatesDoNotDivide)
{
    struct Case
    {
        int inputRate, outputRate, factor;
        std::vector<float> expected;
    };
    // 96000 / 32000 gives a factor of 3 and keeps inputs 0, 3, 6 and 9. 48000 / 44100 is not
    // whole, so the factor is 0 and not the 1 that integer division would give, and each output is
    // input 0.
    const Case cases[] = {
        { 88200, 44100, 2, { 0, 2, 4, 6 } },
        { 96000, 32000, 3, { 0, 3, 6, 9 } },
        { 48000, 44100, 0, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        ATK::InPointerFilter<float> source;
        ATK::DecimationFilter<float> decimator;
        ATK::OutPointerFilter<float> sink;
        decimator.setInputPort (0, &source, 0);
        sink.setInputPort (0, &decimator, 0);
        source.setInputSamplingRate (c.inputRate);
        decimator.setInputSamplingRate (c.inputRate);
        decimator.setOutputSamplingRate (c.outputRate);
        sink.setInputSamplingRate (c.outputRate);
        EXPECT_EQ (decimator.getDecimationFactor(), c.factor);

        // The input is a ramp whose values equal their indices, so an output value tells which
        // sample was kept.
        std::vector<float> input (16);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (float) i;
        std::vector<float> output (4);
        source.setPointer (input.data(), 16);
        sink.setPointer (output.data(), 4);
        sink.process (4);
        EXPECT_EQ (output, c.expected) << c.inputRate << " to " << c.outputRate;
    }
}

TEST (OffsetVolume, ScalesAndShifts)
{
    ATK::InPointerFilter<float> source;
    ATK::OffsetVolumeFilter<float> stage;
    ATK::OutPointerFilter<float> sink;
    stage.setInputPort (0, &source, 0);
    sink.setInputPort (0, &stage, 0);
    for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &stage, &sink })
        f->setInputSamplingRate (44100);
    // The offset is added after the scaling: -1 becomes -10 + 20 = 10. Were it added first, an
    // input of 0 would give 200 and not 20.
    stage.setVolume (10.0f);
    stage.setOffset (20.0f);

    const float input[] = { -1.0f, 0.0f, 1.0f };
    float output[3] = {};
    source.setPointer (input, 3);
    sink.setPointer (output, 3);
    sink.process (3);
    EXPECT_EQ (std::vector<float> (output, output + 3), (std::vector<float> { 10.0f, 20.0f, 30.0f }));
}

//==============================================================================
TEST (WhiteNoise, EachSampleIsOneDrawOfTheStandardGeneratorScaledIntoTheBounds)
{
    ATK::WhiteNoiseGeneratorFilter<float> noise;
    noise.setMinimum (-1.0f);
    noise.setMaximum (1.0f);

    std::mt19937 reference; // the default seed
    for (int i = 0; i < 10000; ++i)
    {
        float expected;
        // Converting to float rounds the largest draws up to 4294967296, which would scale to
        // exactly 1.0. Such a draw is discarded and another taken, so the reference consumes as
        // many numbers as the filter and the two stay in step. A draw of 0 gives -1 and 2147483648
        // gives 0.
        do
        {
            expected = ((float) reference() * (1.0f / 4294967296.0f)) * 2.0f - 1.0f;
        } while (expected >= 1.0f);

        // Stops at the first mismatch, since one draw too many or too few would shift the rest of
        // the sequence.
        ASSERT_EQ (noise.draw(), expected) << i;
    }
}

TEST (WhiteNoise, StaysBelowItsMaximumWithAMeanNearTheMiddle)
{
    ATK::WhiteNoiseGeneratorFilter<float> noise, twin;
    ATK::OutPointerFilter<float> sink, twinSink;
    sink.setInputPort (0, &noise, 0);
    twinSink.setInputPort (0, &twin, 0);
    for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &noise, &twin, &sink, &twinSink })
        f->setInputSamplingRate (48000);
    noise.setMinimum (-1.0f);
    noise.setMaximum (1.0f);
    twin.setMinimum (-1.0f);
    twin.setMaximum (1.0f);

    constexpr int length = 200000;
    std::vector<float> samples (length), twinSamples (length);
    // The noise is pulled in 200 blocks of 1000, so the generators must carry their state from one
    // call to the next.
    for (int start = 0; start < length; start += 1000)
    {
        sink.setPointer (samples.data() + start, 1000);
        sink.process (1000);
        twinSink.setPointer (twinSamples.data() + start, 1000);
        twinSink.process (1000);
    }

    double sum = 0;
    for (const float x : samples)
    {
        ASSERT_GE (x, -1.0f);
        ASSERT_LT (x, 1.0f);
        sum += x;
    }
    // Uniform noise between -1 and 1 has a standard deviation of about 0.577, so the mean of
    // 200000 samples strays by about 0.0013. The tolerance is more than seven times that.
    EXPECT_NEAR (sum / length, 0.0, 0.01);
    EXPECT_EQ (samples, twinSamples) << "two sources built alike give the same sequence";
}

TEST (WhiteNoise, BoundsWithNoRoomGiveTheMinimumInsteadOfDrawingForever)
{
    ATK::WhiteNoiseGeneratorFilter<float> noise;
    noise.setMinimum (0.5f);
    noise.setMaximum (0.5f);
    // With equal bounds each scaled draw is 0.5, which is never below the maximum, so redrawing
    // until it is would not end.
    EXPECT_EQ (noise.draw(), 0.5f);
}
