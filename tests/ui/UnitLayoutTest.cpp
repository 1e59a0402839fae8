// Layout tables in units: each term of a length is its own whole pixels (rounded down, up or to
// the nearest as written, a divided measure floored first), a subtracted term takes away its whole
// pixels, and a float coefficient multiplies in single precision as a double one in double, so a
// table keeps the pixels of the arithmetic it stands for.

#include "ui/toolkit/UnitLayout.h"

#include <gtest/gtest.h>

namespace
{
using UnitLayout::Length;
using UnitLayout::Measure;
using UnitLayout::Place;
using UnitLayout::Term;
constexpr Measure u = UnitLayout::unit, W = UnitLayout::width, H = UnitLayout::height,
                  own { UnitLayout::firstOwnMeasure };
constexpr Term s = u / 6;

int pixelsOf (const Length& length, int unitSize, int w = 1000, int h = 600, int ownValue = 0)
{
    auto m = UnitLayout::measuresOf (unitSize, w, h);
    m[own] = ownValue;
    return length.pixels (m);
}
} // namespace

TEST (UnitLayout, EachTermRoundsOnItsOwn)
{
    const struct
    {
        const char* name;
        Length length;
        int unitSize;
        int expected;
    } cases[] = {
        { "1.5u + 1.6u floors each", 1.5f * u + 1.6f * u, 25, 37 + 40 },
        { "3.1u in one term", 3.1f * u, 25, 77 },
        { "2 gaps are twice the floored gap", 2 * s, 25, 8 },
        { "a third of u is not two gaps", u / 3, 25, 8 },
        { "a ceiled term rounds up", ceiled (1.6f * u), 26, 42 },
        { "a subtracted ceiled term", W - ceiled (1.9f * u), 26, 1000 - 50 },
        { "a subtracted term takes its floored pixels", W - 1.9f * u, 26, 1000 - 49 },
        { "rounded halves go up", rounded (0.5 * s), 18, 2 },
        { "rounded below a half goes down", rounded (1.6 * s), 25, 6 },
        { "rounded above a half goes up", rounded (1.6 * s), 6, 2 },
        { "a fraction of a divided measure", 0.35 * (W / 2), 25, 175 },
        { "the component's own measure", 2 * own + s, 25, 2 * 7 + 4 },
        { "a height less its terms", H - u - 2 * s, 25, 600 - 25 - 8 },
        { "zero", UnitLayout::zero, 25, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pixelsOf (c.length, c.unitSize, 1000, 600, 7), c.expected) << c.name;
}

TEST (UnitLayout, AFloatCoefficientMultipliesInSinglePrecision)
{
    // 0.78f lies just under 0.78: 150 x 0.78f is 116.99999 in single precision, 117 in double.
    EXPECT_EQ (pixelsOf (0.78f * u, 150), 116);
    EXPECT_EQ (pixelsOf (0.78 * u, 150), 117);

    // 0.7f x 10 rounds to exactly 7 in single precision.
    EXPECT_EQ (pixelsOf (0.7f * W, 25, 10), 7);
}

TEST (UnitLayout, APlaceIsItsFourLengths)
{
    constexpr Place place { s, 1.5f * u + s, W - 2 * s, u };
    EXPECT_EQ (place.bounds (UnitLayout::measuresOf (25, 200, 100)), juce::Rectangle<int> (4, 41, 192, 25));
}
