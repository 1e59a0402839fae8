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

/** ln (1 + e^a) and its derivative, the logistic e^a / (1 + e^a). */
struct SoftPlus
{
    double value;
    double slope;
};

SoftPlus softPlus (double a) noexcept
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
} // namespace

template <typename DataType>
typename EnhancedKorenTriodeFunction<DataType>::Currents
EnhancedKorenTriodeFunction<DataType>::evaluate (DataType vgk, DataType vpk) const noexcept
{
    Currents c;

    // Grid current.
    const double gridArgument = (double) kn * ((double) vgk + (double) vgo);
    const auto grid = softPlus (gridArgument);

    if (grid.value > 0.0)
    {
        const double plateTerm = 1.0 + (double) kig * std::max ((double) vpk, 0.0);
        const double conductance = 1.0 / (double) gg + 1.0 / plateTerm;
        const double lPowEg = tableExp ((double) eg * logSoftPlus (gridArgument, grid.value));

        c.ig = (DataType) (lPowEg * conductance);
        c.igByVgk = (DataType) ((double) eg * lPowEg / grid.value * (double) kn * grid.slope * conductance);
        c.igByVpk = vpk > 0 ? (DataType) (-lPowEg * (double) kig / (plateTerm * plateTerm)) : DataType (0);
    }

    // Plate current.
    if (! (vpk > 0))
        return c;

    const double v = (double) vpk;
    const double vg = (double) vgk + (double) vct;
    const double root = std::sqrt ((double) kvb + (double) kvb2 * v + v * v);
    const auto plate = softPlus ((double) kp * (1.0 / (double) mu + vg / root));
    const double e1 = v / (double) kp * plate.value;

    if (! (e1 > 0.0))
        return c;

    const double e1PowEx = tableExp ((double) ex * std::log (e1));
    const double scale = 2.0 / (double) kg1;
    const double slope = scale * (double) ex * e1PowEx / e1; // dIp / dE1

    const double e1ByVgk = v * plate.slope / root;
    const double e1ByVpk =
        plate.value / (double) kp - v * plate.slope * vg * ((double) kvb2 + 2.0 * v) / (2.0 * root * root * root);

    c.ip = (DataType) (scale * e1PowEx);
    c.ipByVgk = (DataType) (slope * e1ByVgk);
    c.ipByVpk = (DataType) (slope * e1ByVpk);
    return c;
}

template class EnhancedKorenTriodeFunction<double>;
} // namespace ATK
