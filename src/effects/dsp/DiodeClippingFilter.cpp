#include "effects/dsp/DiodeClippingFilter.h"

#include "effects/dsp/TableExponential.h"

#include <algorithm>
#include <cmath>

namespace ATK
{
template <typename DataType, class Diodes>
DiodeClippingFilter<DataType, Diodes>::DiodeClippingFilter()
    : TypedBaseFilter<DataType> (1, 1)
{
}

template <typename DataType, class Diodes>
void DiodeClippingFilter<DataType, Diodes>::setDrive (double newDrive) noexcept
{
    if (std::isnan (newDrive))
        return;

    drive = std::clamp (newDrive, 0.0, 1.0);
    feedbackResistance = Diodes::fixedFeedback + drive * Diodes::drivePotentiometer;
    conductance = 1.0 / feedbackResistance;
}

template <typename DataType, class Diodes>
void DiodeClippingFilter<DataType, Diodes>::setup()
{
    g = 2.0 * capacitance * (double) this->inputSamplingRate;
    branchScale = 1.0 / (1.0 + g * inputResistance);
    feedbackResistance = Diodes::fixedFeedback + drive * Diodes::drivePotentiometer;
    conductance = 1.0 / feedbackResistance;
    s = 0;
    ep = em = 1;
    exponentVoltage = 0;
    previousY = 0;
    statistics = {};
}

template <typename DataType, class Diodes>
double DiodeClippingFilter<DataType, Diodes>::exponential (double v) noexcept
{
    constexpr double inverseThermalVoltage = 1.0 / thermalVoltage;
    return tableExp (std::clamp (v * inverseThermalVoltage, -maxExponent, maxExponent));
}

template <typename DataType, class Diodes>
double DiodeClippingFilter<DataType, Diodes>::solve (double x, double i) noexcept
{
    constexpr double scale = saturationCurrent / thermalVoltage;

    // The first guess: one Halley step from where the last exponentials were taken, with this
    // sample's current. A step whose curvature correction would more than double it is taken as
    // the plain Newton step.
    const double f0 = exponentVoltage * conductance + saturationCurrent * Diodes::current (ep, em) - i;
    const double slope0 = scale * Diodes::slope (ep, em) + conductance;
    const double curvature0 = scale / thermalVoltage * Diodes::curvature (ep, em);
    const double newton = -f0 / slope0;
    const double correction = 1.0 + 0.5 * newton * curvature0 / slope0;
    double v = exponentVoltage + (correction > 0.5 ? newton / correction : newton);

    if (! std::isfinite (v))
        v = 0.0;

    // A guess near where the exponentials were taken may need none of its own. There F is known
    // up to its cubic term, whose factor is at most the slope over Vt^2 (as the curvature is at
    // most the slope over Vt), and the slope grows by at most exp (|h| / Vt) within h. When that
    // bounds the Newton step at the guess inside the tolerance, the iteration would stop at its
    // first step, moving the output by less than the tolerance: the guess is the solution, and the
    // exponentials stay where they were for the next sample.
    const double h = v - exponentVoltage;

    if (std::abs (h) < expansionReach)
    {
        const double modelResidual = f0 + h * (slope0 + 0.5 * curvature0 * h);
        const double cubicStep = reachGrowth * h * h * std::abs (h) / (6.0 * thermalVoltage * thermalVoltage);

        if (reachGrowth * (std::abs (modelResidual) / slope0 + cubicStep) < newtonTolerance)
            return x + v;
    }

    // The solution lies within +-bound: the feedback network's current has the sign of V and
    // cannot exceed |i| in either branch, so |V| <= |i| Rf and |V| <= Vt ln (|i| / Is + 2), that is
    // exp (|V| / Vt) <= |i| / Is + 2. A guess outside (after a burst, or after a sample that
    // repeated its predecessor) is pulled in, so the solve starts near its answer and the stage
    // cannot stay stuck far from it. The check reuses the guess's exponential; only a guess
    // outside pays for the logarithm.
    const double magnitude = std::abs (i);
    const double currentBound = magnitude * feedbackResistance;
    const double exponentBound = magnitude / saturationCurrent + 2.0;
    double e = exponential (v);
    double inverse = 1.0 / e;

    if (std::abs (v) > currentBound || std::max (e, inverse) > exponentBound)
    {
        const double bound = std::min (currentBound, thermalVoltage * std::log (exponentBound));
        v = std::clamp (v, -bound, bound);
        e = exponential (v);
        inverse = 1.0 / e;
    }

    for (int iteration = 1;; ++iteration)
    {
        ++statistics.iterations;

        ep = e;
        em = inverse;
        exponentVoltage = v;

        const double slope = scale * Diodes::slope (ep, em) + conductance;

        if (std::abs (slope) < smallestSlope)
            return x + v;

        const double f = v * conductance + saturationCurrent * Diodes::current (ep, em) - i;
        const double step = std::clamp (f / slope, -maxStep, maxStep);

        if (std::abs (step) < newtonTolerance)
            return x + (v - step);

        if (iteration == maxIterations)
        {
            ++statistics.fallbacks;
            return previousY;
        }

        if (std::abs (step) < settledStep)
            return x + (v - step);

        v -= step;
        e = exponential (v);
        inverse = 1.0 / e;
    }
}

template <typename DataType, class Diodes>
void DiodeClippingFilter<DataType, Diodes>::processImpl (int64_t size)
{
    const DataType* input = this->convertedInputs[0];
    DataType* output = this->outputs[0];
    const double twoG = 2.0 * g;
    statistics.samples += size;

    for (int64_t n = 0; n < size; ++n)
    {
        const double x = std::isfinite ((double) input[n]) ? (double) input[n] : 0.0;
        const double i = (g * x - s) * branchScale;
        const double y = solve (x, i);

        s = twoG * (x - inputResistance * i) - s;
        previousY = y;
        output[n] = (DataType) y;
    }
}

template class DiodeClippingFilter<double, SD1Diodes>;
template class DiodeClippingFilter<double, TS9Diodes>;
template class DiodeClippingFilter<float, SD1Diodes>;
template class DiodeClippingFilter<float, TS9Diodes>;
} // namespace ATK
