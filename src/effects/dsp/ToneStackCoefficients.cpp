/*
 * Turns three knob positions and the network's part values into the coefficients of a third-order
 * digital filter. A knob setter stores its position and runs setup(), which takes the analog
 * network from analogTransferFunction() and hands it to bilinearSubstitution() at the input rate.
 * The two coefficient vectors are the result; they are rebuilt as a whole each time, so nothing is
 * left over from an earlier setting.
 */
#include "effects/dsp/ToneStackCoefficients.h"

#include "effects/dsp/KnobPosition.h"

#include <algorithm>
#include <cmath>

namespace ATK
{
template <typename DataType>
ToneStackCoefficients<DataType>::ToneStackCoefficients()
    : TypedBaseFilter<DataType> (1, 1)
{
}

template <typename DataType>
void ToneStackCoefficients<DataType>::setLow (DataType value) noexcept
{
    low = knobPosition (value, low);
    this->setup();
}

template <typename DataType>
void ToneStackCoefficients<DataType>::setMiddle (DataType value) noexcept
{
    middle = knobPosition (value, middle);
    this->setup();
}

template <typename DataType>
void ToneStackCoefficients<DataType>::setHigh (DataType value) noexcept
{
    high = knobPosition (value, high);
    this->setup();
}

template <typename DataType>
typename ToneStackCoefficients<DataType>::AnalogTransferFunction
ToneStackCoefficients<DataType>::analogTransferFunction() const noexcept
{
    const double l = (double) low, m = (double) middle, t = (double) high;
    const double r1 = components.r1, r2 = components.r2, r3 = components.r3, r4 = components.r4;
    const double c1 = components.c1, c2 = components.c2, c3 = components.c3;
    const double r3r3 = r3 * r3;
    const double c123 = c1 * c2 * c3;

    AnalogTransferFunction h;
    auto& b = h.numerator;
    auto& a = h.denominator;

    b[0] = 0.0;
    // With all knobs at 0 only (c1 + c2) * r3 is left, which is 20.25e-9 * 25e3 = 5.06e-4 s at the
    // default parts.
    b[1] = t * c1 * r1 + m * c3 * r3 + l * (c1 * r2 + c2 * r2) + (c1 * r3 + c2 * r3);
    b[2] = t * (c1 * c2 * r1 * r4 + c1 * c3 * r1 * r4) - m * m * (c1 * c3 * r3r3 + c2 * c3 * r3r3)
           + m * (c1 * c3 * r1 * r3 + c1 * c3 * r3r3 + c2 * c3 * r3r3)
           + l * (c1 * c2 * r1 * r2 + c1 * c2 * r2 * r4 + c1 * c3 * r2 * r4)
           + l * m * (c1 * c3 * r2 * r3 + c2 * c3 * r2 * r3)
           + (c1 * c2 * r1 * r3 + c1 * c2 * r3 * r4 + c1 * c3 * r3 * r4);
    b[3] = l * m * (c123 * r1 * r2 * r3 + c123 * r2 * r3 * r4) - m * m * (c123 * r1 * r3r3 + c123 * r3r3 * r4)
           + m * (c123 * r1 * r3r3 + c123 * r3r3 * r4) + t * c123 * r1 * r3 * r4 - t * m * c123 * r1 * r3 * r4
           + t * l * c123 * r1 * r2 * r4;

    a[0] = 1.0;
    a[1] = (c1 * r1 + c1 * r3 + c2 * r3 + c2 * r4 + c3 * r4) + m * c3 * r3 + l * (c1 * r2 + c2 * r2);
    a[2] = m * (c1 * c3 * r1 * r3 - c2 * c3 * r3 * r4 + c1 * c3 * r3r3 + c2 * c3 * r3r3)
           + l * m * (c1 * c3 * r2 * r3 + c2 * c3 * r2 * r3) - m * m * (c1 * c3 * r3r3 + c2 * c3 * r3r3)
           + l * (c1 * c2 * r2 * r4 + c1 * c2 * r1 * r2 + c1 * c3 * r2 * r4 + c2 * c3 * r2 * r4)
           + (c1 * c2 * r1 * r4 + c1 * c3 * r1 * r4 + c1 * c2 * r3 * r4 + c1 * c2 * r1 * r3 + c1 * c3 * r3 * r4
              + c2 * c3 * r3 * r4);
    // The m terms combine into m - m^2 and 1 - m, which are not negative for m in [0, 1]; outside
    // that range they could turn the coefficient negative. With l = 0 and m = 1 they cancel, here
    // and in b[3], and the network drops to second order.
    a[3] = l * m * (c123 * r1 * r2 * r3 + c123 * r2 * r3 * r4) - m * m * (c123 * r1 * r3r3 + c123 * r3r3 * r4)
           + m * (c123 * r3r3 * r4 + c123 * r1 * r3r3 - c123 * r1 * r3 * r4) + l * c123 * r1 * r2 * r4
           + c123 * r1 * r3 * r4;

    return h;
}

template <typename DataType>
void ToneStackCoefficients<DataType>::setup()
{
    // Cleared before the rate test, so without a rate the vectors hold zeros and not the
    // coefficients of an old one.
    coefficientsIn.assignZeros (order + 1);
    coefficientsOut.assignZeros (order);

    if (this->inputSamplingRate <= 0)
        return;

    const auto h = analogTransferFunction();
    bilinearSubstitution (h.numerator, h.denominator, order, this->inputSamplingRate, coefficientsIn, coefficientsOut);
}

template class ToneStackCoefficients<float>;
} // namespace ATK
