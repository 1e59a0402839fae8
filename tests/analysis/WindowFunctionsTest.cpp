// Window tables: the values of every kind at the edge and the centre, the eight-point tables,
// where the half-and-half kinds split, the Kaiser window, and the all-zero kinds.

#include "analysis/WindowFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const double pi = juce::MathConstants<double>::pi;

// Copies the window into a std::vector, so that whole tables can be compared with EXPECT_EQ.
std::vector<float> table (uint32_t kind, uint32_t length)
{
    const auto window = createWindow (kind, length);
    return std::vector<float> (window.begin(), window.end());
}

// The number of expected values also sets the window length, so adding or dropping one changes the
// shape being tested. A failed size check leaves this helper but not the test that called it.
void expectValues (uint32_t kind, const std::vector<double>& expected, double tolerance = 1.0e-6)
{
    const auto w = table (kind, (uint32_t) expected.size());
    ASSERT_EQ (w.size(), expected.size());
    for (size_t i = 0; i < w.size(); ++i)
        EXPECT_NEAR (w[i], expected[i], tolerance) << "kind " << kind << " index " << i;
}

//==============================================================================
// Nine points: the centre i = 4 has every cosine term at (-1)^m.
TEST (WindowKinds, EdgeAndCentreOfEveryKind)
{
    struct Case
    {
        uint32_t kind;
        double first;
        double centre;
    };
    // The odd-looking entries show where a kind is centred. Gaussian and quartic use (i - 4.5) /
    // 4.5, which is -1/9 at i = 4: hence exp (-1/81) and 1 - (1/9)^4 = 1 - 16/104976. Welch uses
    // (i - 4) / 5, which gives 1 - 16/25 = 9/25 at the edge.
    const Case cases[] = {
        { WindowKind::rectangular, 1.0, 1.0 },
        { WindowKind::hannRiseThenFlat, 0.0, 1.0 },
        { WindowKind::hamming, 0.08, 1.0 },
        { WindowKind::hann, 0.0, 1.0 },
        { WindowKind::hannProduct, 0.0, 1.0 },
        { WindowKind::blackman, 0.0, 1.0 },
        { WindowKind::blackmanHarris, 0.00006, 1.0 },
        { WindowKind::gaussian, std::exp (-1.0), std::exp (-1.0 / 81.0) },
        { WindowKind::welch, 9.0 / 25.0, 1.0 },
        { WindowKind::hannRiseWelchFall, 0.0, 1.0 },
        { WindowKind::triangular, 0.1, 0.9 },
        { WindowKind::kaiser, 1.0 / 4.880792585865024, 1.0 },
        { WindowKind::tukey, 0.0, 1.0 },
        { WindowKind::none, 0.0, 0.0 },
        { WindowKind::flatTop, 0.0042 / 4.6, 4.6402 / 4.6 },
        { WindowKind::hannPoisson, 0.0, 1.0 },
        { WindowKind::quartic, 0.0, 1.0 - 16.0 / 104976.0 },
    };
    // A new kind without a row in the table stops the build.
    static_assert (std::size (cases) == WindowKind::count);

    for (const auto& c : cases)
    {
        const auto w = table (c.kind, 9);
        ASSERT_EQ (w.size(), 9u);
        EXPECT_NEAR (w[0], c.first, 2.0e-6) << "kind " << c.kind;
        EXPECT_NEAR (w[4], c.centre, 2.0e-6) << "kind " << c.kind;
    }
}

TEST (WindowKinds, EightPointTables)
{
    // Index 1 of the eight points, about 0.61; the taper mirrors it at index 6.
    const double tukeyShoulder = (1.0 + std::cos (3.0 * pi / 7.0)) / 2.0;

    expectValues (WindowKind::triangular, { 1.0 / 9, 3.0 / 9, 5.0 / 9, 7.0 / 9, 1.0, 7.0 / 9, 5.0 / 9, 3.0 / 9 });
    expectValues (WindowKind::tukey, { 0.0, tukeyShoulder, 1.0, 1.0, 1.0, 1.0, tukeyShoulder, 0.0 });

    const auto welch = table (WindowKind::welch, 8);
    // Distances count from 3.5 and are divided by 4.5: 1 - (3.5/4.5)^2 = 32/81. Indices 3 and 4
    // lie half a step to either side, so their values are identical.
    EXPECT_NEAR (welch[0], 32.0 / 81.0, 1.0e-7);
    EXPECT_NEAR (welch[3], 80.0 / 81.0, 1.0e-7);
    EXPECT_EQ (welch[3], welch[4]);

    const auto hamming = table (WindowKind::hamming, 8);
    EXPECT_NEAR (hamming[0], 0.08, 1.0e-7);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR (hamming[i], hamming[7 - i], 1.0e-7) << i;

    const auto gaussian = table (WindowKind::gaussian, 8);
    EXPECT_NEAR (gaussian[0], std::exp (-1.0), 1.0e-7);
    // The centre is index 4, where the exponent is 0 and the result exactly 1. Indices 1 and 7 are
    // both three steps away from it.
    EXPECT_EQ (gaussian[4], 1.0f);
    EXPECT_EQ (gaussian[1], gaussian[7]);

    // At the edge the cosine terms alternate in sign, and the sum is divided by 4.6.
    EXPECT_NEAR (table (WindowKind::flatTop, 8)[0], (1.0 - 1.93 + 1.29 - 0.388 + 0.0322) / 4.6, 1.0e-7);

    for (const uint32_t kind : { WindowKind::hann, WindowKind::hannPoisson })
    {
        const auto w = table (kind, 8);
        EXPECT_NEAR (w[0], 0.0, 1.0e-7) << kind;
        EXPECT_NEAR (w[7], 0.0, 1.0e-7) << kind;
    }

    const auto quartic = table (WindowKind::quartic, 8);
    EXPECT_EQ (quartic[0], 0.0f);
    EXPECT_EQ (quartic[4], 1.0f);
}

TEST (WindowKinds, BothHannFormsGiveTheSameTable)
{
    // Compared bit for bit, over even, odd and long tables, so neither form may round differently.
    for (const uint32_t length : { 8u, 9u, 1024u, 2304u })
        EXPECT_EQ (table (WindowKind::hann, length), table (WindowKind::hannProduct, length)) << length;
}

TEST (WindowKinds, HalfAndHalfKindsSplitAtTheIntegerHalfForOddLengths)
{
    // 7 / 2 is 3 in integers, so the middle sample, index 3, already belongs to the second half.
    // Both halves come from full-length tables, not from shorter windows joined together.
    const auto hann = table (WindowKind::hann, 7);
    const auto welch = table (WindowKind::welch, 7);
    const auto riseThenFlat = table (WindowKind::hannRiseThenFlat, 7);
    const auto riseThenWelch = table (WindowKind::hannRiseWelchFall, 7);

    for (size_t i = 0; i < 3; ++i) // three rising points
    {
        EXPECT_EQ (riseThenFlat[i], hann[i]) << i;
        EXPECT_EQ (riseThenWelch[i], hann[i]) << i;
    }
    for (size_t i = 3; i < 7; ++i) // four flat or falling
    {
        EXPECT_EQ (riseThenFlat[i], 1.0f) << i;
        EXPECT_EQ (riseThenWelch[i], welch[i]) << i;
    }
}

TEST (WindowKinds, CentredOnHalfTheLengthNotOnTheMiddleSample)
{
    for (const uint32_t kind : { WindowKind::gaussian, WindowKind::triangular, WindowKind::quartic })
    {
        const auto w = table (kind, 8);
        // With length 8 the centre is 4, not 3.5. The first sample is four steps away and the last
        // three: the Gaussian starts at exp (-1) and ends at exp (-9/16).
        EXPECT_GT (w[4], w[3]) << kind;
        EXPECT_NE (w[0], w[7]) << kind;
    }
}

TEST (WindowKinds, AllZeroKinds)
{
    // Numbers outside the list, from count up to the largest uint32_t, behave like none: the table
    // has the requested length but holds zeros.
    for (const uint32_t kind : { WindowKind::none, WindowKind::count, 100u, (uint32_t) -1 })
    {
        const auto w = table (kind, 64);
        ASSERT_EQ (w.size(), 64u);
        for (const float x : w)
            ASSERT_EQ (x, 0.0f) << "kind " << kind;
    }
}

//==============================================================================
TEST (KaiserWindow, EndsEqualTheNormaliserAndTheTableIsSymmetric)
{
    const auto window = createKaiserWindow (33, 3.0);
    ASSERT_EQ (window.size(), 33);

    // At the ends the root is 0 and I0 (0) is 1, which leaves one over the normaliser.
    EXPECT_NEAR (window[0], 1.0 / 4.880792585865024, 1.0e-6); // 1 / I0(3), a little above 1/5
    EXPECT_EQ (window[0], window[32]);
    EXPECT_NEAR (window[16], 1.0, 1.0e-6);
    for (int i = 0; i < 33; ++i)
        EXPECT_NEAR (window[i], window[32 - i], 1.0e-7) << i;

    // I0 (3 sqrt (1 - x^2)) / I0 (3) at x = -0.5.
    EXPECT_NEAR (window[8], 3.547972738703897 / 4.880792585865024, 1.0e-5);
}

TEST (KaiserWindow, IsTheKaiserKindWithBetaThree)
{
    const auto kind = table (WindowKind::kaiser, 100);
    const auto direct = createKaiserWindow (100, 3.0);
    // Exact equality, so the kind must use the same beta and the same arithmetic as the direct
    // call.
    EXPECT_EQ (kind, std::vector<float> (direct.begin(), direct.end()));
}

TEST (WindowKinds, TinyLengths)
{
    // Length 0 gives an empty table. At length 1 a division by length - 1 would be by zero, so the
    // single Hann or Kaiser point is fixed at 1, while none stays at 0.
    EXPECT_TRUE (createWindow (WindowKind::hann, 0).isEmpty());
    EXPECT_EQ (table (WindowKind::hann, 1), std::vector<float> { 1.0f });
    EXPECT_EQ (table (WindowKind::kaiser, 1), std::vector<float> { 1.0f });
    EXPECT_EQ (table (WindowKind::none, 1), std::vector<float> { 0.0f });
}
} // namespace
