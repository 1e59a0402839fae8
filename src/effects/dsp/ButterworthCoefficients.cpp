#include "effects/dsp/ButterworthCoefficients.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace ATK
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twiceNormalisedRate = 4.0; // the bilinear map's 2 fs at fs = 2

/** (z - root) for a real root, (z - root)(z - conj (root)) for a root below the real axis;
    nothing for one above it (its conjugate supplies the pair). */
void multiplyByRoot (Polynomial<double>& polynomial, std::complex<double> root) noexcept
{
    const double re = root.real();
    const double im = root.imag();

    if (im == 0.0)
        multiplyPolynomial (polynomial, { -re, 1.0 });
    else if (im < 0.0)
        multiplyPolynomial (polynomial, { re * re + im * im, -2.0 * re, 1.0 });
}

/** The prototype's poles of a real pair are built as exact conjugates and a real pole as exactly
    real, so that the expansion pairs them as the design intends. */
std::complex<double> prototypePole (int m, int order) noexcept
{
    if (2 * m == 0)
        return { -1.0, 0.0 };

    const double theta = (double) m * pi / (double) (2 * order);
    return { -std::cos (theta), -std::sin (theta) };
}
} // namespace

float clampCutFrequency (float frequency, int samplingRate) noexcept
{
    const float highest = maximumCutRatio * (float) samplingRate;

    if (! (frequency > minimumCutFrequency)) // NaN too
        frequency = minimumCutFrequency;

    return std::min (frequency, highest);
}

void butterworthLowPassDesign (double wn, int order, CoefficientVector<double>& coefficientsIn,
                               CoefficientVector<double>& coefficientsOut) noexcept
{
    order = std::clamp (order, 1, maxFilterOrder);
    coefficientsIn.assignZeros (order + 1);
    coefficientsOut.assignZeros (order);

    // The analog prototype: no zeros, poles on the left half of the unit circle.
    std::array<std::complex<double>, maxFilterOrder> poles;
    int numPoles = 0;

    for (int m = 1 - order; m <= order - 1; m += 2)
        poles[(size_t) numPoles++] = prototypePole (m, order);

    // Pre-warped to the cut frequency.
    const double warped = twiceNormalisedRate * std::tan (wn * pi * 0.5);
    double gain = 1.0;

    for (int i = 0; i < numPoles; ++i)
        poles[(size_t) i] *= warped;

    gain *= std::pow (warped, (double) numPoles);

    // The bilinear map; the zeros at infinity land at z = -1.
    std::complex<double> ratio (1.0, 0.0);

    for (int i = 0; i < numPoles; ++i)
        ratio /= twiceNormalisedRate - poles[(size_t) i];

    gain *= ratio.real();

    for (int i = 0; i < numPoles; ++i)
        poles[(size_t) i] = (twiceNormalisedRate + poles[(size_t) i]) / (twiceNormalisedRate - poles[(size_t) i]);

    Polynomial<double> numerator { gain };
    Polynomial<double> denominator { 1.0 };

    for (int i = 0; i < numPoles; ++i)
        multiplyByRoot (numerator, { -1.0, 0.0 });

    for (int i = 0; i < numPoles; ++i)
        multiplyByRoot (denominator, poles[(size_t) i]);

    for (int j = 0; j <= order && j < numerator.size(); ++j)
        coefficientsIn[j] = numerator[j];

    for (int j = 0; j < order && j < denominator.size(); ++j)
        coefficientsOut[j] = -denominator[j];
}

//==============================================================================
template <typename DataType>
ButterworthCoefficientsBase<DataType>::ButterworthCoefficientsBase()
    : TypedBaseFilter<DataType> (1, 1)
{
}

template <typename DataType>
void ButterworthCoefficientsBase<DataType>::setCutFrequency (DataType frequency)
{
    cutFrequency = frequency;
    this->setup();
}

template <typename DataType>
void ButterworthCoefficientsBase<DataType>::setOrder (int order)
{
    inOrder = outOrder = std::clamp (order, 1, maxFilterOrder);
    this->setup();
}

template <typename DataType>
DataType ButterworthCoefficientsBase<DataType>::designFrequency() const noexcept
{
    return clampCutFrequency (cutFrequency, this->inputSamplingRate);
}

template <typename DataType>
void ButterworthLowPassCoefficients<DataType>::setup()
{
    const int rate = this->inputSamplingRate;

    if (rate <= 0)
    {
        this->coefficientsIn.assignZeros (this->inOrder + 1);
        this->coefficientsOut.assignZeros (this->outOrder);
        return;
    }

    const double wn = (double) this->designFrequency() * 2.0 / (double) rate;
    butterworthLowPassDesign (wn, this->inOrder, this->coefficientsIn, this->coefficientsOut);
}

template <typename DataType>
void ButterworthHighPassCoefficients<DataType>::setup()
{
    const int rate = this->inputSamplingRate;
    const int order = this->inOrder;

    if (rate <= 0)
    {
        this->coefficientsIn.assignZeros (order + 1);
        this->coefficientsOut.assignZeros (this->outOrder);
        return;
    }

    // The low-pass at the mirrored frequency, then z -> -z.
    const double wn = ((double) rate - 2.0 * (double) this->designFrequency()) / (double) rate;
    butterworthLowPassDesign (wn, order, this->coefficientsIn, this->coefficientsOut);

    for (int j = order - 1; j >= 0; j -= 2)
    {
        this->coefficientsIn[j] = -this->coefficientsIn[j];
        this->coefficientsOut[j] = -this->coefficientsOut[j];
    }
}

template class ButterworthCoefficientsBase<float>;
template class ButterworthLowPassCoefficients<float>;
template class ButterworthHighPassCoefficients<float>;
} // namespace ATK
