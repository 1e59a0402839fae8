/*
 * Derives a second-order filter from the parts of a tone network and a knob position. setTone()
 * stores the knob and runs setup(), which takes the analog coefficients from
 * analogTransferFunction() and passes them to bilinearSubstitution().
 */
#include "effects/dsp/SD1ToneCoefficients.h"

#include "effects/dsp/KnobPosition.h"

namespace ATK
{
template <typename DataType>
SD1ToneCoefficients<DataType>::SD1ToneCoefficients()
    : TypedBaseFilter<DataType> (1, 1)
{
}

template <typename DataType>
void SD1ToneCoefficients<DataType>::setTone (DataType value) noexcept
{
    alpha = knobPosition (value, alpha);
    this->setup();
}

template <typename DataType>
typename SD1ToneCoefficients<DataType>::AnalogTransferFunction
SD1ToneCoefficients<DataType>::analogTransferFunction() const noexcept
{
    const double a = (double) alpha;
    const double r1 = components.r1, r2 = components.r2, r3 = components.r3, r4 = components.r4;
    const double c1 = components.c1, c2 = components.c2, c3 = components.c3;

    // The knob's share of R2 across the network: R2 C2 a (1 - a).
    const double potentiometer = r2 * c2 * a * (1.0 - a);

    AnalogTransferFunction h;
    // Both constant terms are 1, so the gain at 0 Hz is 1 for every knob position.
    h.numerator[0] = 1.0;
    h.numerator[1] = r4 * c2 * a + potentiometer + r3 * c2 + c3 * r4;
    h.numerator[2] = c3 * r4 * (r3 * c2 + potentiometer);
    h.denominator[0] = 1.0;
    h.denominator[1] = r1 * c2 * (1.0 - a) + potentiometer + r3 * c2 + c1 * r1;
    // The bracket matches the one in the numerator and cancels at the highest frequencies, leaving
    // a gain of C3 R4 / (C1 R1) there whatever the knob.
    h.denominator[2] = c1 * r1 * (r3 * c2 + potentiometer);
    return h;
}

template <typename DataType>
void SD1ToneCoefficients<DataType>::setup()
{
    // Zeroed first, so that without a valid rate the vectors still have their full lengths.
    coefficientsIn.assignZeros (order + 1);
    coefficientsOut.assignZeros (order);

    if (this->inputSamplingRate <= 0)
        return;

    const auto h = analogTransferFunction();
    bilinearSubstitution (h.numerator, h.denominator, order, this->inputSamplingRate, coefficientsIn, coefficientsOut);
}

template class SD1ToneCoefficients<float>;
} // namespace ATK
