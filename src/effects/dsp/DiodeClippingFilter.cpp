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
    feedbackResistance = feedbackResistanceFor (drive);
    conductance = 1.0 / feedbackResistance;
    expandAt (exponentVoltage, ep, em);
}

template <typename DataType, class Diodes>
void DiodeClippingFilter<DataType, Diodes>::setup()
{
    g = 2.0 * capacitance * (double) this->inputSamplingRate;
    branchScale = 1.0 / (1.0 + g * inputResistance);
    feedbackResistance = feedbackResistanceFor (drive);
    conductance = 1.0 / feedbackResistance;
    s = 0;
    previousY = 0;
    previousX = 0;
    expansionStale = false;
    expandAt (0.0, 1.0, 1.0);
    statistics = {};
}

template <typename DataType, class Diodes>
double DiodeClippingFilter<DataType, Diodes>::exponential (double v) noexcept
{
    constexpr double inverseThermalVoltage = 1.0 / thermalVoltage;
    return tableExp (std::clamp (v * inverseThermalVoltage, -maxExponent, maxExponent));
}

template <typename DataType, class Diodes>
void DiodeClippingFilter<DataType, Diodes>::expandAt (double v, double e, double inverse) noexcept
{
    constexpr double scale = saturationCurrent / thermalVoltage;

    exponentVoltage = v;
    ep = e;
    em = inverse;
    networkCurrent = v * conductance + saturationCurrent * Diodes::current (e, inverse);
    networkSlope = scale * Diodes::slope (e, inverse) + conductance;
    inverseSlope = 1.0 / networkSlope;
    halfCurvatureRatio = 0.5 * scale / thermalVoltage * Diodes::curvature (e, inverse) * inverseSlope;
}

template <typename DataType, class Diodes>
void DiodeClippingFilter<DataType, Diodes>::expandAtLastSample() noexcept
{
    // Solves start from the last sample's voltage, as they would have without the curve.
    const double last = previousY - previousX;
    const double e = exponential (last);
    expandAt (last, e, 1.0 / e);
    expansionStale = false;
}

template <typename DataType, class Diodes>
double DiodeClippingFilter<DataType, Diodes>::solve (double x, double i) noexcept
{
    // The first guess: one Halley step from the expansion point with this sample's current. A
    // step whose curvature correction would more than double it is taken as the plain Newton
    // step.
    const double f0 = networkCurrent - i;
    const double newton = -f0 * inverseSlope;
    const double correction = 1.0 + newton * halfCurvatureRatio;
    double h = correction > 0.5 ? newton / correction : newton;
    double v = exponentVoltage + h;

    if (! std::isfinite (v))
    {
        v = 0.0;
        h = -exponentVoltage;
    }

    // A guess near the expansion point may need no exponential of its own. There F is known up
    // to its quartic term: the derivatives of the diodes' current alternate between the slope's
    // and the curvature's shape over powers of Vt, so the cubic's factor is (slope - 1/Rf) / Vt^2
    // and the quartic's at most the slope over Vt^3, and the slope grows by at most exp (|h| / Vt)
    // within h. The guess is moved to the cubic model's root by one Newton step on the model; when
    // the model's residual and the quartic bound put the Newton step at the guess inside the
    // tolerance, the iteration would stop at its first step, moving the output by less than the
    // tolerance: the guess is the solution, and the expansion point stays for the next sample.
    if (std::abs (h) < expansionReach)
    {
        constexpr double cubicScale = 1.0 / (6.0 * thermalVoltage * thermalVoltage);
        constexpr double quarticScale =
            reachGrowth * reachGrowth / (24.0 * thermalVoltage * thermalVoltage * thermalVoltage);
        const double halfCurvature = halfCurvatureRatio * networkSlope;      // F2 / 2
        const double sixthCubic = (networkSlope - conductance) * cubicScale; // F3 / 6
        const auto model = [&] (double k) { return f0 + k * (networkSlope + k * (halfCurvature + k * sixthCubic)); };
        const double modelSlope = networkSlope + h * (2.0 * halfCurvature + 3.0 * h * sixthCubic);
        const double refined = h - model (h) / modelSlope;

        if (std::abs (refined) < expansionReach)
        {
            h = refined;
            const double quartic = quarticScale * (h * h) * (h * h);

            if (reachGrowth * std::abs (model (h)) * inverseSlope + quartic < newtonTolerance)
                return x + (exponentVoltage + h);

            v = exponentVoltage + h;
        }
    }

    // The solution lies within +-bound: the feedback network's current has the sign of V and
    // cannot exceed |i| in either branch, so |V| <= |i| Rf and |V| <= Vt ln (|i| / Is + 2), that is
    // exp (|V| / Vt) <= |i| / Is + 2. A guess outside (after a burst, or after a sample that
    // repeated its predecessor) is pulled in, so the solve starts near its answer and the stage
    // cannot stay stuck far from it. The check reuses the guess's exponential; only a guess
    // outside pays for the logarithm.
    constexpr double inverseSaturationCurrent = 1.0 / saturationCurrent;
    const double magnitude = std::abs (i);
    const double currentBound = magnitude * feedbackResistance;
    const double exponentBound = magnitude * inverseSaturationCurrent + 2.0;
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
        expandAt (v, e, inverse);

        if (std::abs (networkSlope) < smallestSlope)
            return x + v;

        const double step = std::clamp ((networkCurrent - i) * inverseSlope, -maxStep, maxStep);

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
    // The curve serves only the diodes and the drive it was built for; otherwise every sample
    // is solved.
    const ClippingCurve* table =
        curve != nullptr && curve->template isFor<Diodes>() && curve->getFeedbackResistance() == feedbackResistance
            ? curve
            : nullptr;
    const DataType* input = this->convertedInputs[0];
    DataType* output = this->outputs[0];
    const double twoG = 2.0 * g;
    statistics.samples += size;

    for (int64_t n = 0; n < size; ++n)
    {
        const double x = std::isfinite ((double) input[n]) ? (double) input[n] : 0.0;
        const double i = (g * x - s) * branchScale;
        double v;
        double y;

        if (table != nullptr && table->lookUp (i, v))
        {
            y = x + v;
            expansionStale = true;
        }
        else
        {
            if (expansionStale)
                expandAtLastSample();
            y = solve (x, i);
        }

        s = twoG * (x - inputResistance * i) - s;
        previousY = y;
        previousX = x;
        output[n] = (DataType) y;
    }
}

template class DiodeClippingFilter<double, SD1Diodes>;
template class DiodeClippingFilter<double, TS9Diodes>;
template class DiodeClippingFilter<float, SD1Diodes>;
template class DiodeClippingFilter<float, TS9Diodes>;
} // namespace ATK
