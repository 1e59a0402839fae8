/*
 * Turns the resistor, capacitor and knob values of a tone network into second-order filter
 * weights. A knob change recomputes them at once through setup(), while new components wait for
 * the next setup(), so setTone() after setComponents() applies both.
 */
#include "effects/dsp/TS9ToneCoefficients.h"

#include "effects/dsp/KnobPosition.h"

namespace ATK
{
template <typename DataType>
TS9ToneCoefficients<DataType>::TS9ToneCoefficients()
    : TypedBaseFilter<DataType> (1, 1)
{
}

template <typename DataType>
void TS9ToneCoefficients<DataType>::setTone (DataType value) noexcept
{
    alpha = knobPosition (value, alpha);
    this->setup();
}

template <typename DataType>
typename TS9ToneCoefficients<DataType>::AnalogTransferFunction
TS9ToneCoefficients<DataType>::analogTransferFunction() const noexcept
{
    const double a = (double) alpha;
    const double r1 = components.r1, r2 = components.r2, r3 = components.r3, r4 = components.r4, r5 = components.r5;
    const double c1 = components.c1, c2 = components.c2;

    AnalogTransferFunction h;
    // R1 + R2 is not divided out, because the substitution normalises numerator and denominator
    // together.
    h.numerator[0] = r2;
    // With the default parts this grows from 0.0484 at a = 0 to 0.2684 at a = 1, which lifts the
    // highs.
    h.numerator[1] = r2 * c2 * (r4 + a * r3 + a * (1.0 - a) * r5);
    // Without an s^2 term every numerator product keeps a factor z + 1, which makes the zero at
    // half the sample rate.
    h.numerator[2] = 0.0;
    h.denominator[0] = r1 + r2;
    h.denominator[1] = r1 * r2 * c1 + (r1 + r2) * r4 * c2 + (r1 * r2 + a * r5 * (r1 + r2)) * (1.0 - a) * c2;
    h.denominator[2] = r1 * r2 * c1 * c2 * (r5 * (1.0 - a) + r4);
    return h;
}

template <typename DataType>
void TS9ToneCoefficients<DataType>::setup()
{
    coefficientsIn.assignZeros (order + 1);
    coefficientsOut.assignZeros (order);

    // A rate of 0 would make S vanish and the mapping meaningless, so the weights stay zero.
    if (this->inputSamplingRate <= 0)
        return;

    const auto h = analogTransferFunction();
    bilinearSubstitution (h.numerator, h.denominator, order, this->inputSamplingRate, coefficientsIn, coefficientsOut);
}

template class TS9ToneCoefficients<float>;
} // namespace ATK
