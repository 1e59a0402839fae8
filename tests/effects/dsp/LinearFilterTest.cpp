// The linear designs as a listener measures them: Butterworth low- and high-pass of orders 2 and
// 3 and the low shelf against their analytic magnitude at 44.1, 48 and 96 kHz, shelves that undo
// each other, the coefficient conventions, cut frequencies outside the band, and a filter that
// comes back from a burst of NaN or infinity.

#include "effects/dsp/ButterworthCoefficients.h"
#include "effects/dsp/FilterChain.h"
#include "effects/dsp/SecondOrderCoefficients.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using LowPass = ATK::IIRFilter<ATK::ButterworthLowPassCoefficients<float>>;
using HighPass = ATK::IIRFilter<ATK::ButterworthHighPassCoefficients<float>>;
using LowShelf = ATK::IIRFilter<ATK::SecondOrderLowShelvingCoefficients<float>>;

constexpr int testRates[] = { 44100, 48000, 96000 };

/** source -> filter -> sink at one rate. */
template <typename Filter>
struct OneFilterChain : public FilterChain
{
    // The order of steps matters: configure() runs once the rates are set, and finishBuild() comes
    // last because the filter order chosen in configure() sets the history lengths the buffers are
    // reserved for. Order 3, for example, needs 3 past samples.
    explicit OneFilterChain (int rate, const std::function<void (Filter&)>& configure)
    {
        filter.setInputPort (0, &source, 0);
        sink.setInputPort (0, &filter, 0);
        source.setInputSamplingRate (rate);
        filter.setInputSamplingRate (rate);
        filter.setOutputSamplingRate (rate);
        sink.setInputSamplingRate (rate);
        configure (filter);
        finishBuild();
    }

    Filter filter;
};

/** Two filters in series. */
template <typename First, typename Second>
struct TwoFilterChain : public FilterChain
{
    TwoFilterChain (int rate, const std::function<void (First&, Second&)>& configure)
    {
        first.setInputPort (0, &source, 0);
        second.setInputPort (0, &first, 0);
        sink.setInputPort (0, &second, 0);
        for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &first, &second, &sink })
        {
            f->setInputSamplingRate (rate);
            f->setOutputSamplingRate (rate);
        }
        configure (first, second);
        finishBuild();
    }

    First first;
    Second second;
};

/** The amplitude of the frequency-f part of samples (a least-squares fit of a sine and a cosine). */
double amplitudeAt (const std::vector<float>& samples, size_t from, double f, int rate)
{
    // Sums for the normal equations of a sin + b cos. Solving them with the cross term sc means
    // the window need not hold a whole number of periods.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = from; i < samples.size(); ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * f * (double) i / rate;
        const double s = std::sin (phase), c = std::cos (phase);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += samples[i] * s;
        yc += samples[i] * c;
    }
    // The determinant goes to zero when the sine vanishes at the sample points, at 0 Hz or half
    // the rate, so f has to lie between them.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::sqrt (a * a + b * b);
}

/** The gain a chain gives a sine of frequency f, measured after it settled. */
double measureGain (FilterChain& chain, double f, int rate)
{
    // Half a second for the start-up transient to fade, then half a second that is measured; at
    // 44100 Hz that is 22050 samples each.
    const int settle = rate / 2, window = rate / 2;
    std::vector<float> signal ((size_t) (settle + window));
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) i / rate));

    // Run in place in blocks of 512, so the gain also depends on the history being carried over
    // correctly. At 44100 Hz the last of the 87 blocks holds 68 samples.
    for (size_t start = 0; start < signal.size(); start += 512)
    {
        const int n = (int) std::min<size_t> (512, signal.size() - start);
        chain.process (signal.data() + start, signal.data() + start, n);
    }

    return amplitudeAt (signal, (size_t) settle, f, rate) / 0.5;
}

/** count frequencies spaced evenly on a log scale from low to high. */
std::vector<double> logFrequencies (double low, double high, int count)
{
    // Both ends are included, so count has to be at least 2. For 20 frequencies from 250 to 4000
    // Hz each is 16^(1/19), about 1.157, times the one before.
    std::vector<double> frequencies;
    for (int i = 0; i < count; ++i)
        frequencies.push_back (low * std::pow (high / low, (double) i / (count - 1)));
    return frequencies;
}

double filterDecibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** |H| of the bilinear Butterworth designs at f. */
double butterworthMagnitude (bool highPass, int order, double cut, double f, int rate)
{
    // The bilinear transform maps f to tan (pi f / rate). Dividing by the same term for the cut
    // makes the ratio exactly 1 there, at any rate.
    const double ratio =
        std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * cut / rate);
    // A high-pass is the low-pass with the frequency axis inverted. At the cut r is 1 either way,
    // which gives 1 / sqrt (2), or -3.01 dB, whatever the order.
    const double r = highPass ? 1.0 / ratio : ratio;
    return 1.0 / std::sqrt (1.0 + std::pow (r, 2 * order));
}

/** |H| of the bilinear low shelf of linear gain g at f. */
double shelfMagnitude (double g, double cut, double f, int rate)
{
    const double w =
        std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * cut / rate);
    // The size of s^2 + linear s + constant at s = jw: the real part is constant - w^2, the
    // imaginary part linear w.
    const auto quadratic = [w] (double constant, double linear) { return std::hypot (constant - w * w, linear * w); };
    // A boost tends to g as w goes to 0 and to 1 as w grows: with g = 2 the constants are 2 over
    // 1.
    if (g > 1.0)
        return quadratic (g, std::sqrt (2.0 * g)) / quadratic (1.0, std::sqrt (2.0));
    // A cut is the reciprocal of the boost by 1 / g, so the two cancel. A gain of 0.5 gives h = 2
    // and 1 / 2 at 0 Hz; a gain of 1 gives equal quadratics.
    const double h = 1.0 / g;
    return quadratic (1.0, std::sqrt (2.0)) / quadratic (h, std::sqrt (2.0 * h));
}

constexpr double toleranceDb = 0.01;
constexpr int numFrequencies = 20;
} // namespace

//==============================================================================
TEST (ButterworthDesign, MeetsTheAnalyticMagnitudeAtTwentyFrequencies)
{
    struct Case
    {
        bool highPass;
        int order;
        double cut;
    };
    const Case cases[] = {
        { false, 2, 17000 }, { false, 3, 17000 }, { false, 2, 1000 }, { false, 3, 1000 },
        { true, 2, 60 },     { true, 3, 60 },     { true, 2, 80 },    { true, 3, 1000 },
    };

    for (const int rate : testRates)
    {
        for (const auto& c : cases)
        {
            // Four times the cut can pass half the sampling rate: 4 x 17000 is 68000 Hz, so at
            // 44100 Hz the sweep stops at 19845 Hz.
            const double highest = std::min (4.0 * c.cut, 0.45 * rate);
            for (const double f : logFrequencies (c.cut / 4.0, highest, numFrequencies))
            {
                SCOPED_TRACE (testing::Message() << (c.highPass ? "high-pass " : "low-pass ") << c.order << " at "
                                                 << c.cut << " Hz, " << rate << " Hz, measured at " << f << " Hz");
                const double expected = butterworthMagnitude (c.highPass, c.order, c.cut, f, rate);
                double measured = 0.0;

                if (c.highPass)
                {
                    // A new chain for each frequency starts from silence, so nothing of the
                    // previous sine is left in the history.
                    OneFilterChain<HighPass> chain (rate, [&] (HighPass& hp) {
                        hp.setCutFrequency ((float) c.cut);
                        hp.setOrder (c.order);
                    });
                    measured = measureGain (chain, f, rate);
                }
                else
                {
                    OneFilterChain<LowPass> chain (rate, [&] (LowPass& lp) {
                        lp.setCutFrequency ((float) c.cut);
                        lp.setOrder (c.order);
                    });
                    measured = measureGain (chain, f, rate);
                }

                // Compared in dB, the limit is relative and stays as strict deep in the stop band:
                // an order 3 high-pass is about 36 dB down at a quarter of its cut.
                EXPECT_NEAR (filterDecibels (measured), filterDecibels (expected), toleranceDb);
            }
        }
    }
}

TEST (LowShelfDesign, MeetsTheAnalyticMagnitudeAtTwentyFrequencies)
{
    for (const int rate : testRates)
    {
        for (const double gain : { 0.5, 2.0, 0.1, 8.0 })
        {
            for (const double f : logFrequencies (20.0, 0.45 * rate, numFrequencies))
            {
                SCOPED_TRACE (testing::Message() << "gain " << gain << " at " << rate << " Hz, measured at " << f);
                OneFilterChain<LowShelf> chain (rate, [&] (LowShelf& shelf) {
                    shelf.setCutFrequency (300.0f);
                    shelf.setGain ((float) gain);
                });
                EXPECT_NEAR (filterDecibels (measureGain (chain, f, rate)),
                             filterDecibels (shelfMagnitude (gain, 300, f, rate)), toleranceDb);
            }
        }
    }
}

TEST (LowShelfDesign, AShelfAndItsInverseGiveBackTheSignal)
{
    for (const int rate : testRates)
    {
        for (const float gain : { 2.0f, 0.5f, 10.0f })
        {
            // The inverse cancels the shelf's poles and zeros as well as its gain, so the start-up
            // transient disappears too, as both filters begin with silent histories.
            TwoFilterChain<LowShelf, LowShelf> chain (rate, [gain] (LowShelf& boost, LowShelf& cut) {
                boost.setCutFrequency (300.0f);
                boost.setGain (gain);
                cut.setCutFrequency (300.0f);
                cut.setGain (1.0f / gain);
            });

            juce::Random random (rate);
            std::vector<float> input ((size_t) rate), output ((size_t) rate);
            for (auto& x : input)
                x = random.nextFloat() * 2.0f - 1.0f;
            chain.process (input.data(), output.data(), (int) input.size());

            double error = 0, energy = 0;
            for (size_t i = 0; i < input.size(); ++i)
            {
                error += (output[i] - input[i]) * (double) (output[i] - input[i]);
                energy += input[i] * (double) input[i];
            }
            // The error is a ratio of energies: -80 dB means less than 1e-8 of the input's energy,
            // or 1e-4 in amplitude.
            EXPECT_LT (10.0 * std::log10 (error / energy), -80.0) << "gain " << gain << " at " << rate;
        }
    }
}

//==============================================================================
TEST (ButterworthDesign, CoefficientConventions)
{
    OneFilterChain<LowPass> lowPass (44100, [] (LowPass& lp) {
        lp.setCutFrequency (17000.0f);
        lp.setOrder (2);
    });
    // The feedback coefficients are added, not subtracted: y = sum of in x + sum of out y. The
    // gain at 0 Hz is then in.sum() / (1 - out.sum()), and a gain of 1 makes the two sides below
    // equal.
    const auto& in = lowPass.filter.getCoefficientsIn();
    const auto& out = lowPass.filter.getCoefficientsOut();
    EXPECT_NEAR (in.sum(), 1.0 - out.sum(), 1e-12) << "unit gain at 0 Hz";

    OneFilterChain<HighPass> highPass (44100, [] (HighPass& hp) {
        hp.setCutFrequency (60.0f);
        hp.setOrder (2);
    });
    const auto& b = highPass.filter.getCoefficientsIn();
    ASSERT_EQ (b.size(), 3);
    EXPECT_NEAR (b.sum(), 0.0, 1e-12) << "no gain at 0 Hz";
    EXPECT_DOUBLE_EQ (b[1], -2.0 * b[0]);
    EXPECT_DOUBLE_EQ (b[2], b[0]);

    OneFilterChain<LowPass> third (48000, [] (LowPass& lp) {
        lp.setCutFrequency (17000.0f);
        lp.setOrder (3);
    });
    // Order 3 reads 3 past inputs and 3 past outputs. The current input brings the input side to 4
    // coefficients, while the current output is the result and has none.
    EXPECT_EQ (third.filter.getInputDelay(), 3);
    EXPECT_EQ (third.filter.getOutputDelay(), 3);
    EXPECT_EQ (third.filter.getCoefficientsIn().size(), 4);
    EXPECT_EQ (third.filter.getCoefficientsOut().size(), 3);
}

TEST (LowShelfDesign, UnitGainIsAPassThroughAndTheGainSitsBelowTheCorner)
{
    OneFilterChain<LowShelf> flat (44100, [] (LowShelf& shelf) {
        shelf.setCutFrequency (300.0f);
        shelf.setGain (1.0f);
    });
    const auto& in = flat.filter.getCoefficientsIn();
    const auto& out = flat.filter.getCoefficientsOut();
    // Coefficients run from the oldest sample to the current one, so in[2] belongs to the current
    // input. Numerator and denominator are equal here; the signs differ because out is added as
    // feedback.
    EXPECT_EQ (in[0], -out[0]);
    EXPECT_EQ (in[1], -out[1]);
    EXPECT_EQ (in[2], 1.0);

    for (const float gain : { 2.0f, 0.5f })
    {
        OneFilterChain<LowShelf> shelf (44100, [gain] (LowShelf& s) {
            s.setCutFrequency (300.0f);
            s.setGain (gain);
        });
        const double dc = shelf.filter.getCoefficientsIn().sum() / (1.0 - shelf.filter.getCoefficientsOut().sum());
        EXPECT_NEAR (dc, gain, 1e-9);
    }
}

//==============================================================================
TEST (LinearDesigns, CutFrequenciesOutsideTheBandAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (const int rate : testRates)
    {
        // Half the rate and beyond, where the tangent breaks down or wraps, then zero, negative
        // and NaN.
        for (const float cut : { 0.5f * (float) rate, (float) rate, 1.0e9f, 0.0f, -100.0f, nan })
        {
            SCOPED_TRACE (testing::Message() << cut << " Hz at " << rate);
            const float clamped = ATK::clampCutFrequency (cut, rate);
            // Comparisons with NaN are false, so these two bounds also show that a NaN cut was
            // replaced by a number in range.
            EXPECT_GE (clamped, ATK::minimumCutFrequency);
            EXPECT_LE (clamped, ATK::maximumCutRatio * (float) rate);

            // The designs get the raw value, so the clamp has to take effect inside the filter and
            // not in the caller.
            OneFilterChain<LowPass> lowPass (rate, [cut] (LowPass& f) {
                f.setCutFrequency (cut);
                f.setOrder (3);
            });
            OneFilterChain<HighPass> highPass (rate, [cut] (HighPass& f) {
                f.setCutFrequency (cut);
                f.setOrder (2);
            });
            OneFilterChain<LowShelf> shelf (rate, [cut] (LowShelf& f) {
                f.setCutFrequency (cut);
                f.setGain (4.0f);
            });

            for (FilterChain* chain : std::initializer_list<FilterChain*> { &lowPass, &highPass, &shelf })
            {
                // An impulse dies away: the design stays finite and stable.
                std::vector<float> response ((size_t) rate * 2, 0.0f);
                response[0] = 1.0f;
                chain->process (response.data(), response.data(), (int) response.size());
                for (const float y : response)
                    ASSERT_TRUE (std::isfinite (y));
                EXPECT_LT (std::abs (response.back()), 1e-3f);
            }
        }
    }
}

TEST (LinearDesigns, TheRecursionIsTheOnePassSumToTheBitAtEveryBlockLength)
{
    // Block lengths around the recursion's inner pieces, run in place as the effects run it, for
    // every order the chains use; the reference is the sum in its defined order, in double.
    struct Case
    {
        int order;
        float cut;
    };
    const Case cases[] = { { 1, 5.0f }, { 2, 80.0f }, { 3, 17000.0f } };
    // Lengths around 256 and 512, and lengths of 1 and 2, which are shorter than the order 3
    // history. Each block starts from the history that a block of another length left behind.
    const int blockLengths[] = { 1, 2, 255, 256, 257, 3, 1024, 511, 513, 1000 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        OneFilterChain<HighPass> chain (88200, [&c] (HighPass& hp) {
            hp.setCutFrequency (c.cut);
            hp.setOrder (c.order);
        });
        const auto& in = chain.filter.getCoefficientsIn();
        const auto& out = chain.filter.getCoefficientsOut();
        const int n = c.order;

        std::vector<double> x ((size_t) n, 0.0), y ((size_t) n, 0.0); // the histories, oldest first
        juce::Random random (c.order);

        for (const int length : blockLengths)
        {
            std::vector<float> block ((size_t) length);
            for (auto& sample : block)
                sample = random.nextFloat() * 2.0f - 1.0f;
            const auto input = block;
            chain.process (block.data(), block.data(), length);

            for (int i = 0; i < length; ++i)
            {
                x.push_back ((double) input[(size_t) i]);
                // Floating-point addition depends on the order of the terms, so the reference
                // fixes it: current input, past inputs from the oldest, then past outputs from the
                // oldest.
                double acc = in[n] * x.back();
                // x already ends with the current input, hence the extra -1: for n = 3 and k = 0
                // this reads x[size - 4], three samples back.
                for (int k = 0; k < n; ++k)
                    acc += in[k] * x[x.size() - 1 - (size_t) (n - k)];
                // y does not hold the current output yet, so three samples back is y[size - 3].
                for (int k = 0; k < n; ++k)
                    acc += out[k] * y[y.size() - (size_t) (n - k)];
                // The unrounded double goes into the history; feeding back the float output would
                // give different low bits.
                y.push_back (acc);
                ASSERT_EQ (block[(size_t) i], (float) acc) << "sample " << i << " of a block of " << length;
            }
        }
    }
}

TEST (LinearDesigns, ABurstOfNaNOrInfinityDoesNotPoisonTheFilter)
{
    const float bursts[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };

    for (const float burst : bursts)
    {
        OneFilterChain<LowPass> chain (48000, [] (LowPass& lp) {
            lp.setCutFrequency (1000.0f);
            lp.setOrder (3);
        });

        std::vector<float> block (512, 0.25f);
        chain.process (block.data(), block.data(), 512);

        std::vector<float> poisoned (512, 0.25f);
        // The 311 samples after this one are fed by a recursion that holds the burst, so the last
        // of them is not finite either.
        poisoned[200] = burst;
        chain.process (poisoned.data(), poisoned.data(), 512);
        EXPECT_FALSE (std::isfinite (poisoned[511])) << "the burst's own block shows it";

        // The next blocks start from silence and settle on the input again.
        for (int i = 0; i < 20; ++i)
        {
            std::fill (block.begin(), block.end(), 0.25f);
            chain.process (block.data(), block.data(), 512);
            for (const float y : block)
                ASSERT_TRUE (std::isfinite (y)) << "block " << i;
        }
        // 20 blocks of 512 are 10240 samples, about 213 ms, long enough for a 1000 Hz low-pass to
        // settle on the constant again.
        EXPECT_NEAR (block[511], 0.25f, 1e-5f);
    }
}

TEST (LinearDesigns, DenormalTailsAreFlushedToZero)
{
    OneFilterChain<LowPass> chain (48000, [] (LowPass& lp) {
        lp.setCutFrequency (200.0f);
        lp.setOrder (2);
    });

    // The tail of this 200 Hz low-pass decays as about exp (-888 t). It leaves the normal float
    // range after roughly 0.1 s and would pass through subnormal values there without the flush;
    // after four seconds it must be exactly 0.
    std::vector<float> signal (48000 * 4, 0.0f);
    signal[0] = 1.0f;
    chain.process (signal.data(), signal.data(), (int) signal.size());

    for (const float y : signal)
        ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL);
    EXPECT_EQ (signal.back(), 0.0f);
}

TEST (LinearDesigns, AHighPassAndLowPassGraphRunsSteadyAndShrinkingBlocksWithoutAllocating)
{
    TwoFilterChain<HighPass, LowPass> chain (48000, [] (HighPass& hp, LowPass& lp) {
        hp.setCutFrequency (60.0f);
        hp.setOrder (2);
        lp.setCutFrequency (17000.0f);
        lp.setOrder (3);
    });

    std::vector<float> samples (4096, 0.25f);
    // Blocks may grow from 512 to 4096 without allocating because finishBuild() reserved for the
    // largest piece and longer calls are cut into pieces.
    for (const int n : { 512, 512, 4096, 1024, 256, 1, 2047, 13 })
    {
        SCOPED_TRACE (n);
        EXPECT_NO_HEAP_TRAFFIC (chain.process (samples.data(), samples.data(), n));
    }
}

TEST (LinearDesigns, ChangingACutFrequencyOnARunningFilterKeepsItsHistory)
{
    OneFilterChain<LowPass> chain (48000, [] (LowPass& lp) {
        lp.setCutFrequency (1000.0f);
        lp.setOrder (2);
    });

    std::vector<float> settled (4800, 1.0f);
    chain.process (settled.data(), settled.data(), 4800);

    // Applied between blocks, as the render thread applies a parameter: no reset, no allocation.
    EXPECT_NO_HEAP_TRAFFIC (chain.filter.setCutFrequency (2000.0f));
    std::vector<float> next (64, 1.0f);
    chain.process (next.data(), next.data(), 64);
    // Had the history been cleared, the first output would be just the current input times its
    // coefficient, about 0.014 at 2000 Hz.
    EXPECT_NEAR (next[0], 1.0f, 1e-4f) << "a unit-gain low-pass on a constant stays on it";
}

TEST (LinearDesigns, EachPortOfAFilterRunsItsOwnRecursion)
{
    ATK::InPointerFilter<float> source (nullptr, 2, 0, false);
    LowPass filter;
    ATK::OutPointerFilter<float> sink (nullptr, 2, 0, false);
    // The output ports follow the input ports; the check below stops the test before port 1 is
    // connected if they do not.
    filter.setInputPortCount (2);
    ASSERT_EQ (filter.getNbOutputPorts(), 2);
    filter.setInputPort (0, &source, 0);
    filter.setInputPort (1, &source, 1);
    sink.setInputPort (0, &filter, 0);
    sink.setInputPort (1, &filter, 1);
    // Setting just the input rate is enough here; an output rate left at 0 would make process()
    // throw.
    for (ATK::BaseFilter* f : std::initializer_list<ATK::BaseFilter*> { &source, &filter, &sink })
        f->setInputSamplingRate (44100);
    filter.setCutFrequency (500.0f);
    filter.setOrder (2);

    // A step on port 0, silence on port 1 (planar: channel 1 after channel 0).
    std::vector<float> input (2 * 256, 0.0f), output (2 * 256);
    std::fill (input.begin(), input.begin() + 256, 1.0f);
    source.setPointer (input.data(), 256);
    sink.setPointer (output.data(), 256);
    sink.process (256);

    // 256 samples are 5.8 ms, enough for a 500 Hz low-pass to come near 1 on the step. Channel 1
    // has to be exactly zero, which a history shared between the ports would spoil.
    EXPECT_GT (output[255], 0.9f);
    for (int i = 256; i < 512; ++i)
        ASSERT_EQ (output[(size_t) i], 0.0f) << i;
}
