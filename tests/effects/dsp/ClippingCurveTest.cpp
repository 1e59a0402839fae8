// The clipping stage's curve: across its whole range of currents, of either sign, for both kinds
// of diodes and the drive knob's ends, each looked-up voltage lies within a nanovolt of the root
// of the stage's equation (found independently by bisection); the smallest currents follow the
// small-signal resistance, and a current beyond the range or not a number is refused.

#include "effects/dsp/ClippingCurve.h"
#include "effects/dsp/DiodeClippingFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Stage = ATK::DiodeClippingFilter<double, ATK::SD1Diodes>;

/** The root of V / Rf + Id (V) = i by bisection in long double. */
template <class Diodes>
double bisectedRoot (double i, double rf)
{
    const long double vt = Stage::thermalVoltage, is = Stage::saturationCurrent;
    long double low = -40.0L, high = 40.0L;

    for (int k = 0; k < 300; ++k)
    {
        const long double middle = 0.5L * (low + high);
        const long double e = std::exp (middle / vt);
        const long double current = middle / rf + is * (long double) Diodes::current ((double) e, (double) (1.0L / e));
        (current < (long double) i ? low : high) = middle;
    }

    return (double) (0.5L * (low + high));
}

template <class Diodes>
void expectCurveFollowsTheEquation (double drive)
{
    const double rf = ATK::DiodeClippingFilter<double, Diodes>::feedbackResistanceFor (drive);
    const auto curve = ATK::ClippingCurve::build<Diodes> (rf);
    ASSERT_EQ (curve->getFeedbackResistance(), rf);
    EXPECT_TRUE (curve->template isFor<Diodes>());

    double worst = 0.0;

    // Knots, the middles of pieces and points just beside the knots, over every octave.
    for (int octave = -46; octave < ATK::ClippingCurve::lowestOctave + ATK::ClippingCurve::numOctaves; ++octave)
    {
        for (const double fraction : { 1.0, 1.0 + 1e-12, 1.0157, 1.3, 1.5 - 1e-9, 1.77, 1.999 })
        {
            for (const double sign : { 1.0, -1.0 })
            {
                const double i = sign * std::ldexp (fraction, octave);
                double v = std::numeric_limits<double>::quiet_NaN();
                ASSERT_TRUE (curve->lookUp (i, v)) << i;
                const double error = std::abs (v - bisectedRoot<Diodes> (i, rf));
                worst = std::max (worst, error);
                ASSERT_LT (error, 1e-9) << "current " << i << " A";
            }
        }
    }

    ::testing::Test::RecordProperty ("worst_error_volts", juce::String (worst).toStdString());
}
} // namespace

TEST (ClippingCurve, EachVoltageIsWithinANanovoltOfTheEquationsRoot)
{
    for (const double drive : { 0.0, 0.125, 1.0 })
    {
        SCOPED_TRACE (drive);
        expectCurveFollowsTheEquation<ATK::SD1Diodes> (drive);
        expectCurveFollowsTheEquation<ATK::TS9Diodes> (drive);
    }
}

TEST (ClippingCurve, TinyCurrentsAreLinearAndCurrentsBeyondTheRangeAreRefused)
{
    const double rf = ATK::SD1OverdriveFilter<double>::feedbackResistanceFor (0.5);
    const auto curve = ATK::ClippingCurve::build<ATK::SD1Diodes> (rf);
    double v = 1.0;

    ASSERT_TRUE (curve->lookUp (0.0, v));
    EXPECT_EQ (v, 0.0) << "no current, no voltage";
    ASSERT_TRUE (curve->lookUp (-1e-15, v));
    EXPECT_NEAR (v, bisectedRoot<ATK::SD1Diodes> (-1e-15, rf), 1e-18);

    const double tooLarge = std::ldexp (1.0, ATK::ClippingCurve::lowestOctave + ATK::ClippingCurve::numOctaves);
    for (const double i : { tooLarge, -tooLarge, 1e300, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN() })
    {
        v = 7.0;
        EXPECT_FALSE (curve->lookUp (i, v)) << i;
        EXPECT_EQ (v, 7.0);
    }

    EXPECT_FALSE (curve->isFor<ATK::TS9Diodes>());
}
