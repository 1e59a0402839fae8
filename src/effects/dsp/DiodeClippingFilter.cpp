#include "effects/dsp/DiodeClippingFilter.h"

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
}

template <typename DataType, class Diodes>
void DiodeClippingFilter<DataType, Diodes>::setup()
{
    g = 2.0 * capacitance * (double) this->inputSamplingRate;
    feedbackResistance = Diodes::fixedFeedback + drive * Diodes::drivePotentiometer;
    s = 0;
    ep = em = 1;
    previousX = previousY = 0;
    statistics = {};
}

template <typename DataType, class Diodes>
double DiodeClippingFilter<DataType, Diodes>::solve (double x, double i) noexcept
{
    constexpr double scale = saturationCurrent / thermalVoltage;
    const double conductance = 1.0 / feedbackResistance;

    // The first guess: F linearised at the previous solution.
    const double previousV = previousY - previousX;
    const double previousSlope = scale * Diodes::slope (ep, em);
    double y = x
               + (i - saturationCurrent * Diodes::current (ep, em) + previousV * previousSlope)
                     / (previousSlope + conductance);

    // The solution lies within +-bound: the feedback network's current has the sign of V and
    // cannot exceed |i| in either branch, so |V| <= |i| Rf and |V| <= Vt ln (|i| / Is + 2). A
    // guess outside (after a burst, or after a sample that repeated its predecessor) is pulled
    // in, so the solve starts near its answer and the stage cannot stay stuck far from it.
    const double magnitude = std::abs (i);
    const double bound =
        std::min (magnitude * feedbackResistance, thermalVoltage * std::log (magnitude / saturationCurrent + 2.0));

    if (! std::isfinite (y))
        y = x;
    y = x + std::clamp (y - x, -bound, bound);

    for (int iteration = 1;; ++iteration)
    {
        ++statistics.iterations;

        const double v = y - x;
        const double e = std::exp (std::clamp (v / thermalVoltage, -maxExponent, maxExponent));
        ep = e;
        em = 1.0 / e;

        const double slope = scale * Diodes::slope (ep, em) + conductance;

        if (std::abs (slope) < smallestSlope)
            return y;

        const double f = v * conductance + saturationCurrent * Diodes::current (ep, em) - i;
        const double next = y - std::clamp (f / slope, -maxStep, maxStep);

        if (std::abs (next - y) < newtonTolerance)
            return next;

        if (iteration == maxIterations)
        {
            ++statistics.fallbacks;
            return previousY;
        }

        y = next;
    }
}

template <typename DataType, class Diodes>
void DiodeClippingFilter<DataType, Diodes>::processImpl (int64_t size)
{
    const DataType* input = this->convertedInputs[0];
    DataType* output = this->outputs[0];
    const double r = inputResistance;

    for (int64_t n = 0; n < size; ++n)
    {
        const double x = std::isfinite ((double) input[n]) ? (double) input[n] : 0.0;
        const double i = (g * x - s) / (1.0 + g * r);

        ++statistics.samples;
        const double y = solve (x, i);

        s = 2.0 * g * (x - r * i) - s;
        previousX = x;
        previousY = y;
        output[n] = (DataType) y;
    }
}

template class DiodeClippingFilter<double, SD1Diodes>;
template class DiodeClippingFilter<double, TS9Diodes>;
} // namespace ATK
