// The real FFT core's radix passes one at a time: a forward pass joins the half-complex spectra
// of every radix-th point into the spectrum of the whole sequence, a backward pass splits it
// again (times the radix), for each radix with odd and even spans, one and several groups, and a
// different sequence in each lane. The whole-transform tests cover the spans the factor lists
// of accepted sizes reach; these also reach the others a pass accepts.

#include "analysis/PffftRadixPasses.h"
#include "analysis/AlignedBuffer.h"
#include "analysis/PffftKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
/** The spectrum of a real sequence of L points in half-complex order, in double precision. */
std::vector<double> halfComplexSpectrum (const std::vector<double>& x)
{
    const int length = (int) x.size();
    std::vector<double> h ((size_t) length);

    for (int k = 0; 2 * k <= length; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < length; ++n)
        {
            const double angle = 2.0 * juce::MathConstants<double>::pi * (double) ((k * n) % length) / length;
            re += x[(size_t) n] * std::cos (angle);
            im -= x[(size_t) n] * std::sin (angle);
        }

        if (k == 0)
            h[0] = re;
        else if (2 * k == length)
            h[(size_t) length - 1] = re;
        else
        {
            h[(size_t) (2 * k - 1)] = re;
            h[(size_t) (2 * k)] = im;
        }
    }
    return h;
}

struct PassCase
{
    int radix, groups, span;
};

/** The spectra a pass reads and writes, for random sequences: lane l of group r holds its own
    sequence of radix * span points; short block j * groups + r holds the spectrum of its points
    j, j + radix, j + 2 radix, ...; long block r the spectrum of all of them. */
struct PassFixture
{
    explicit PassFixture (const PassCase& c)
        : shortSpectra (4 * c.radix * c.groups * c.span),
          longSpectra (4 * c.radix * c.groups * c.span),
          twiddles (std::max (1, (c.radix - 1) * c.span))
    {
        const int length = c.radix * c.span;
        std::mt19937 generator ((unsigned) (c.radix * 1000 + c.groups * 100 + c.span));
        std::uniform_real_distribution<double> distribution (-1.0, 1.0);

        for (int r = 0; r < c.groups; ++r)
            for (int lane = 0; lane < 4; ++lane)
            {
                std::vector<double> x ((size_t) length);
                for (auto& sample : x)
                    sample = distribution (generator);

                const auto whole = halfComplexSpectrum (x);
                for (int i = 0; i < length; ++i)
                    longSpectra[4 * (r * length + i) + lane] = (float) whole[(size_t) i];

                for (int j = 0; j < c.radix; ++j)
                {
                    std::vector<double> part ((size_t) c.span);
                    for (int v = 0; v < c.span; ++v)
                        part[(size_t) v] = x[(size_t) (c.radix * v + j)];

                    const auto spectrum = halfComplexSpectrum (part);
                    for (int i = 0; i < c.span; ++i)
                        shortSpectra[4 * ((j * c.groups + r) * c.span + i) + lane] = (float) spectrum[(size_t) i];
                }
            }

        // Branch j, column f: cos and sin of 2 pi j f / (radix span).
        for (int j = 1; j < c.radix; ++j)
            for (int f = 1; 2 * f < c.span; ++f)
            {
                const double angle = 2.0 * juce::MathConstants<double>::pi * j * f / length;
                twiddles[(j - 1) * c.span + 2 * f - 2] = (float) std::cos (angle);
                twiddles[(j - 1) * c.span + 2 * f - 1] = (float) std::sin (angle);
            }
    }

    AlignedBuffer shortSpectra, longSpectra, twiddles;
};

/** Largest difference between two arrays, relative to the largest value of the expected one. */
double relativeDifference (const AlignedBuffer& actual, const AlignedBuffer& expected, float scale)
{
    double largestError = 0.0, largest = 0.0;
    for (int i = 0; i < expected.size(); ++i)
    {
        largestError = std::max (largestError, (double) std::abs (actual[i] - scale * expected[i]));
        largest = std::max (largest, (double) std::abs (scale * expected[i]));
    }
    return largestError / largest;
}

template <typename V>
void checkPass (const PassCase& c, const char* kernelName)
{
    using Passes = pffft::RadixPasses<V>;
    const PassFixture fixture (c);
    const typename Passes::Pass pass { c.radix, c.groups, c.span, fixture.twiddles.getData() };
    const auto name = ::testing::Message()
                      << kernelName << " radix " << c.radix << ", " << c.groups << " groups, span " << c.span;

    AlignedBuffer joined (fixture.longSpectra.size());
    Passes::forward (pass, fixture.shortSpectra.getData(), joined.getData());
    EXPECT_LT (relativeDifference (joined, fixture.longSpectra, 1.0f), 1.0e-6) << name;

    AlignedBuffer split (fixture.shortSpectra.size());
    Passes::backward (pass, fixture.longSpectra.getData(), split.getData());
    EXPECT_LT (relativeDifference (split, fixture.shortSpectra, (float) c.radix), 1.0e-6) << name;
}

TEST (PffftRadixPasses, EachPassJoinsAndSplitsHalfComplexSpectra)
{
    // Threes come last in a factor list, so their spans are odd.
    const PassCase cases[] = {
        // radix 2
        { 2, 1, 1 },
        { 2, 1, 8 },
        { 2, 3, 5 },
        { 2, 2, 6 },
        // radix 3
        { 3, 1, 1 },
        { 3, 4, 1 },
        { 3, 2, 9 },
        { 3, 1, 27 },
        // radix 4
        { 4, 1, 1 },
        { 4, 8, 1 },
        { 4, 2, 2 },
        { 4, 1, 3 },
        { 4, 3, 9 },
        { 4, 1, 16 },
        { 4, 2, 12 },
    };

    for (const auto& c : cases)
    {
        checkPass<pffft::ScalarFloat4> (c, "portable");
        checkPass<pffft::NativeFloat4> (c, "native");
    }
}
} // namespace
