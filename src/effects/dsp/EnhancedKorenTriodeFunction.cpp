#include "effects/dsp/EnhancedKorenTriodeFunction.h"

#include "effects/dsp/TableExponential.h"

#include <algorithm>
#include <cmath>

namespace ATK
{
namespace
{
/** Above this, ln (1 + e^a) and a agree to the last bit of a double. */
constexpr double softPlusIsLinearAbove = 40.0;

/** Below this, e^a is under 1e-8 and ln (1 + e^a) = e^a (1 - e^a / 2) to the last bit (the next
    term, e^3a / 3, is below half an ulp of it). */
constexpr double softPlusIsExponentialBelow = -18.5;

/** The tables' ranges and knot densities (knots per unit of their variable): S(a)^Eg and S(u)^Ex
    vary on a scale of 1, (Vpk / Kp)^Ex on a scale of Vpk itself, from the plate's few volts. */
constexpr double softPlusTableFrom = -32.0;
constexpr double softPlusKnotsPerUnit = 32.0;
constexpr int gridTablePieces = 96 * 32;   // a up to 64, Vgk about 3.9 V
constexpr int plateTablePieces = 128 * 32; // u up to 96
constexpr double plateVoltageTableFrom = 4.0;
constexpr double plateVoltageKnotsPerUnit = 8.0;
constexpr int plateVoltageTablePieces = 512 * 8; // Vpk up to 516 V

/** ln (1 + e^a) and its derivative, the logistic e^a / (1 + e^a). */
CubicTable::Sample softPlus (double a) noexcept
{
    if (a > softPlusIsLinearAbove)
        return { a, 1.0 };

    // From e^a = 1 on, 1 + e^a is exact to half an ulp of a number at least 2 and the plain logarithm
    // (cheaper than log1p) is as exact.
    const double e = tableExp (a);
    const double value = a < softPlusIsExponentialBelow ? e * (1.0 - 0.5 * e)
                         : e < 1.0                      ? std::log1p (e)
                                                        : std::log (1.0 + e);
    return { value, e / (1.0 + e) };
}

/** ln (ln (1 + e^a)) from the soft-plus's value: below softPlusIsExponentialBelow that is
    a + ln (1 - e^a / 2) = a - value / 2 to the last bit, with no logarithm to take. */
double logSoftPlus (double a, double value) noexcept
{
    return a < softPlusIsExponentialBelow ? a - 0.5 * value : std::log (value);
}

/** S(a)^exponent and its derivative by a, S the soft-plus; 0 where S underflows. */
CubicTable::Sample softPlusPower (double a, double exponent) noexcept
{
    const auto s = softPlus (a);

    if (! (s.value > 0.0))
        return {};

    const double power = tableExp (exponent * logSoftPlus (a, s.value));
    return { power, exponent * power / s.value * s.slope };
}

/** (x / scale)^exponent and its derivative by x, for x > 0. */
CubicTable::Sample scaledPower (double x, double scale, double exponent) noexcept
{
    const double value = tableExp (exponent * std::log (x / scale));
    return { value, exponent * value / x };
}

} // namespace

template <typename DataType>
CubicTable::Sample EnhancedKorenTriodeFunction<DataType>::computeGridPower (double a) const noexcept
{
    return softPlusPower (a, (double) eg);
}

template <typename DataType>
CubicTable::Sample EnhancedKorenTriodeFunction<DataType>::computePlatePower (double u) const noexcept
{
    return softPlusPower (u, (double) ex);
}

template <typename DataType>
CubicTable::Sample EnhancedKorenTriodeFunction<DataType>::computePlateVoltagePower (double v) const noexcept
{
    return scaledPower (v, (double) kp, (double) ex);
}

template <typename DataType>
void EnhancedKorenTriodeFunction<DataType>::prepareTables()
{
    gridPower.build (softPlusTableFrom, gridTablePieces, softPlusKnotsPerUnit,
                     [this] (double a) { return computeGridPower (a); });
    platePower.build (softPlusTableFrom, plateTablePieces, softPlusKnotsPerUnit,
                      [this] (double u) { return computePlatePower (u); });
    plateVoltagePower.build (plateVoltageTableFrom, plateVoltageTablePieces, plateVoltageKnotsPerUnit,
                             [this] (double v) { return computePlateVoltagePower (v); });
}

template class EnhancedKorenTriodeFunction<double>;
} // namespace ATK
