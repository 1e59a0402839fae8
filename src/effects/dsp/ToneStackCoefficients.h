#pragma once

// The amp's passive three-knob tone stack (low, middle, high) for IIRFilter: a third-order analog
// network of four resistors and three capacitors whose transfer function
//
//     H(s) = (b1 s + b2 s^2 + b3 s^3) / (1 + a1 s + a2 s^2 + a3 s^3)
//
// follows from the component values and the knob positions (analogTransferFunction()); setup()
// maps it to a third-order digital filter at the input rate with the bilinear substitution. The
// numerator has no constant term: the stack passes nothing at 0 Hz.
//
// Knob positions are kept in [0, 1]: a value outside is moved to the nearer end and a value that
// is not a number is ignored (the knob stays where it was); nothing here throws. The maths runs
// in double precision and setup() allocates nothing, so the knob setters may run on the render
// thread between blocks, the filter's history staying.
//
// Threads: as BaseFilter.

#include "effects/dsp/IIRFilter.h"
#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
template <typename DataType>
class ToneStackCoefficients : public TypedBaseFilter<DataType>
{
public:
    static constexpr int order = 3;

    /** The network's parts, at the values of the amp's stack. */
    struct Components
    {
        double r1 = 250e3; // ohms
        double r2 = 1e6;
        double r3 = 25e3;
        double r4 = 56e3;
        double c1 = 250e-12; // farads
        double c2 = 20e-9;
        double c3 = 20e-9;
    };

    /** H(s) as coefficients in ascending powers of s: numerator b0 .. b3 (b0 = 0), denominator
        a0 .. a3 (a0 = 1). */
    struct AnalogTransferFunction
    {
        double numerator[order + 1] {};
        double denominator[order + 1] {};
    };

    ToneStackCoefficients();

    /** Stores the parts; the coefficients follow at the next setup() (a rate or knob change). */
    void setComponents (const Components& newComponents) noexcept { components = newComponents; }
    const Components& getComponents() const noexcept { return components; }

    /** Set one knob (kept in [0, 1], see above) and recompute the coefficients. */
    void setLow (DataType value) noexcept;
    void setMiddle (DataType value) noexcept;
    void setHigh (DataType value) noexcept;

    DataType getLow() const noexcept { return low; }
    DataType getMiddle() const noexcept { return middle; }
    DataType getHigh() const noexcept { return high; }

    /** The analog network's transfer function at the current parts and knobs. */
    AnalogTransferFunction analogTransferFunction() const noexcept;

protected:
    void setup() override;

    CoefficientVector<double> coefficientsIn;
    CoefficientVector<double> coefficientsOut;

private:
    Components components;
    DataType low = (DataType) 0.5;
    DataType middle = (DataType) 0.5;
    DataType high = (DataType) 0.5;
};
} // namespace ATK
