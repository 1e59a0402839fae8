#pragma once

// Second-order coefficient classes for IIRFilter: the base (a cut frequency and two vectors of
// fixed length, 3 and 2, that its own setup() leaves zero) and the low shelf, whose gain below
// the corner is `gain` (a linear amplitude ratio) and tends to 1 above it. The shelf's boost
// (gain > 1) and cut (gain <= 1) branches are exact inverses: a shelf of gain g followed by one
// of gain 1/g passes the signal unchanged up to rounding.
//
// Out-of-range settings are moved into range: the cut frequency as for the Butterworth designs
// (clampCutFrequency), the gain into minimumShelfGain .. maximumShelfGain (not a number: 1).
// The coefficients are computed in double precision, as the Butterworth designs' are; setup()
// allocates nothing.
//
// Threads: as BaseFilter; on a running chain the setters belong to the render thread between
// blocks.

#include "effects/dsp/ButterworthCoefficients.h"
#include "effects/dsp/IIRFilter.h"
#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
/** The range of a shelf's linear gain (-60 dB to +60 dB). */
constexpr float minimumShelfGain = 0.001f;
constexpr float maximumShelfGain = 1000.0f;

template <typename DataType>
class SecondOrderBaseCoefficients : public TypedBaseFilter<DataType>
{
public:
    SecondOrderBaseCoefficients();

    void setCutFrequency (DataType frequency);
    DataType getCutFrequency() const noexcept { return cutFrequency; }

protected:
    void setup() override;

    DataType cutFrequency = 0;
    CoefficientVector<double> coefficientsIn;
    CoefficientVector<double> coefficientsOut;
};

template <typename DataType>
class SecondOrderLowShelvingCoefficients : public SecondOrderBaseCoefficients<DataType>
{
public:
    void setGain (DataType gain);
    DataType getGain() const noexcept { return gain; }

protected:
    void setup() override;

    DataType gain = 1;
};
} // namespace ATK
