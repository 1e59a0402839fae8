// The cubic table against the function it stores: within its error bound between the knots, a
// slope that is the derivative of its value, and nothing looked up outside its range (nor for
// NaN, nor before it is built).

#include "effects/dsp/CubicTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
ATK::CubicTable::Sample exponentialSample (double x)
{
    return { std::exp (x), std::exp (x) };
}

ATK::CubicTable exponentialTable()
{
    ATK::CubicTable table;
    table.build (-4.0, 8 * 16, 16.0, exponentialSample); // [-4, 4), knots 1/16 apart
    return table;
}
} // namespace

TEST (CubicTable, StaysWithinItsErrorBoundOfTheFunction)
{
    const auto table = exponentialTable();

    for (double x = -4.0; x < 4.0; x += 1.0 / 97.0)
    {
        ATK::CubicTable::Sample sample;
        ASSERT_TRUE (table.lookUp (x, sample)) << x;

        // h^4 max |f''''| / 384 over the piece, relative: (1/16)^4 / 384 e^(1/16).
        EXPECT_NEAR (sample.value, std::exp (x), 7e-8 * std::exp (x)) << x;
        EXPECT_NEAR (sample.slope, std::exp (x), 2e-5 * std::exp (x)) << x;
    }
}

TEST (CubicTable, ItsSlopeIsTheDerivativeOfItsValue)
{
    const auto table = exponentialTable();
    const double h = 1e-6;

    for (const double x : { -3.9, -1.23, 0.01, 0.5, 2.71, 3.99 })
    {
        ATK::CubicTable::Sample at, above, below;
        ASSERT_TRUE (table.lookUp (x, at) && table.lookUp (x + h, above) && table.lookUp (x - h, below));
        EXPECT_NEAR (at.slope, (above.value - below.value) / (2 * h), 1e-7 * std::abs (at.slope)) << x;
    }
}

TEST (CubicTable, LooksNothingUpOutsideItsRange)
{
    const auto table = exponentialTable();
    ATK::CubicTable::Sample sample { 5.0, 6.0 };

    for (const double x : { -4.0 - 1e-12, 4.0, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity() })
        EXPECT_FALSE (table.lookUp (x, sample)) << x;

    EXPECT_EQ (sample.value, 5.0);
    EXPECT_EQ (sample.slope, 6.0);
    EXPECT_TRUE (table.lookUp (-4.0, sample));
    EXPECT_TRUE (table.lookUp (4.0 - 1e-9, sample));

    const ATK::CubicTable empty;
    EXPECT_FALSE (empty.lookUp (0.0, sample));
}
