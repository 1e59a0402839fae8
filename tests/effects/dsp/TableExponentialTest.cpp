// The triode model's table exponential against the library's exp(): within 1e-13 relative over
// its whole range, and its saturation to 0 and +infinity outside it.

#include "effects/dsp/TableExponential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

TEST (TableExponential, AgreesWithTheLibraryExponentialWithin1e13Relative)
{
    std::mt19937_64 generator (7);
    std::uniform_real_distribution<double> wide (-708.0, 709.7);
    std::uniform_real_distribution<double> narrow (-2.0, 2.0);

    double worst = 0.0;
    for (int i = 0; i < 400000; ++i)
    {
        const double x = i % 2 == 0 ? wide (generator) : narrow (generator);
        const double expected = std::exp (x);
        worst = std::max (worst, std::abs (ATK::tableExp (x) - expected) / expected);
    }

    // The grid points and their midpoints, where the polynomial's argument is largest.
    for (int n = -4096; n <= 4096; ++n)
        for (const double offset : { 0.0, 0.5, -0.5 })
        {
            const double x = (n + offset) * std::log (2.0) / 2048.0;
            worst = std::max (worst, std::abs (ATK::tableExp (x) - std::exp (x)) / std::exp (x));
        }

    EXPECT_LT (worst, 1e-13);
    EXPECT_EQ (ATK::tableExp (0.0), 1.0);
}

TEST (TableExponential, SaturatesOutsideItsRange)
{
    EXPECT_EQ (ATK::tableExp (-709.0), 0.0);
    EXPECT_EQ (ATK::tableExp (-1e300), 0.0);
    EXPECT_EQ (ATK::tableExp (-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ (ATK::tableExp (710.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ (ATK::tableExp (std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (ATK::tableExp (std::numeric_limits<double>::quiet_NaN())));

    // Just inside both ends it is still the exponential, a normal double.
    const double low = ATK::tableExpMinimumArgument + 1e-9;
    EXPECT_NEAR (ATK::tableExp (low) / std::exp (low), 1.0, 1e-13);
    EXPECT_EQ (std::fpclassify (ATK::tableExp (low)), FP_NORMAL);
    const double high = ATK::tableExpMaximumArgument - 1e-9;
    EXPECT_NEAR (ATK::tableExp (high) / std::exp (high), 1.0, 1e-13);
}
