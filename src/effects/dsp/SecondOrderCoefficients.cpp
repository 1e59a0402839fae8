/*
 * Computes the weights of a second-order low shelf in closed form. Each setter stores its value
 * unclamped and calls the virtual setup(), so the derived design is recomputed; the limits are
 * applied only while computing. The shelf's setup() lets the base size and zero the vectors, then
 * fills them if the rate is positive. Entries run from the oldest sample to the newest, so in[2]
 * weighs the current input and out[1] the latest earlier output.
 */
#include "effects/dsp/SecondOrderCoefficients.h"

#include <algorithm>
#include <cmath>

namespace ATK
{
namespace
{
constexpr double pi = 3.141592653589793;
const double sqrt2 = std::sqrt (2.0);

double clampShelfGain (float gain) noexcept
{
    // Clamping would pass a NaN through, since its comparisons are all false.
    if (std::isnan (gain))
        return 1.0;
    return (double) std::clamp (gain, minimumShelfGain, maximumShelfGain);
}
} // namespace

template <typename DataType>
SecondOrderBaseCoefficients<DataType>::SecondOrderBaseCoefficients()
    : TypedBaseFilter<DataType> (1, 1)
{
}

template <typename DataType>
void SecondOrderBaseCoefficients<DataType>::setCutFrequency (DataType frequency)
{
    cutFrequency = frequency;
    this->setup();
}

template <typename DataType>
void SecondOrderBaseCoefficients<DataType>::setup()
{
    coefficientsIn.assignZeros (3);
    coefficientsOut.assignZeros (2);
}

//==============================================================================
template <typename DataType>
void SecondOrderLowShelvingCoefficients<DataType>::setGain (DataType newGain)
{
    gain = newGain;
    this->setup();
}

template <typename DataType>
void SecondOrderLowShelvingCoefficients<DataType>::setup()
{
    // Must come before the early return, which relies on the vectors being zero.
    SecondOrderBaseCoefficients<DataType>::setup();

    const int rate = this->inputSamplingRate;

    if (rate <= 0)
        return;

    auto& in = this->coefficientsIn;
    auto& out = this->coefficientsOut;
    const double g = clampShelfGain ((float) gain);
    // The tangent makes up for the frequency warping of the bilinear transform, so the corner
    // lands where it was set; a quarter of the sample rate gives k = 1.
    const double k = std::tan ((double) clampCutFrequency ((float) this->cutFrequency, rate) * pi / (double) rate);
    const double kk = k * k;

    if (g > 1.0)
    {
        const double rootTwiceGain = std::sqrt (2.0 * g);
        const double c = 1.0 + sqrt2 * k + kk;
        // At 0 Hz the numerator sums to 4 g kk / c and the denominator to 4 kk / c, so the gain is
        // g.
        in[2] = (1.0 + rootTwiceGain * k + g * kk) / c;
        in[1] = 2.0 * (g * kk - 1.0) / c;
        in[0] = (1.0 - rootTwiceGain * k + g * kk) / c;
        out[1] = -2.0 * (kk - 1.0) / c;
        out[0] = -(1.0 - sqrt2 * k + kk) / c;
    }
    else
    {
        // The boost formulas with numerator and denominator exchanged and gain 1 / g. For g = 0.5,
        // h is 2 and the gain at 0 Hz is 4 kk / (8 kk) = 0.5. At g = 1 both polynomials are equal
        // and the signal passes unchanged.
        const double h = 1.0 / g;
        const double rootTwiceInverse = std::sqrt (2.0 * h);
        const double d = 1.0 + rootTwiceInverse * k + h * kk;
        in[2] = (1.0 + sqrt2 * k + kk) / d;
        in[1] = 2.0 * (kk - 1.0) / d;
        in[0] = (1.0 - sqrt2 * k + kk) / d;
        out[1] = -2.0 * (h * kk - 1.0) / d;
        out[0] = -(1.0 - rootTwiceInverse * k + h * kk) / d;
    }
}

template class SecondOrderBaseCoefficients<float>;
template class SecondOrderLowShelvingCoefficients<float>;
} // namespace ATK
