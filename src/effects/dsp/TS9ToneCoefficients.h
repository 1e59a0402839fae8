#pragma once

// The one-knob tone circuit of the "VS9 Screamer" pedal for IIRFilter: a second-order analog
// network of five resistors and two capacitors after the clipping stage, whose transfer function
//
//     H(s) = (b0 + b1 s) / (a0 + a1 s + a2 s^2)
//
// follows from the component values and the knob position alpha (analogTransferFunction());
// setup() maps it to a second-order digital filter at the input rate with the bilinear
// substitution. The gain is R2 / (R1 + R2) (10/11 with the pedal's parts) at 0 Hz and 0 at half
// the sample rate for every knob position: a low-pass whose knob opens the top and, turned down,
// leaves a resonant hump in the middle.
//
// The knob is kept in [0, 1]: a value outside is moved to the nearer end and a value that is not
// a number is ignored (the knob stays where it was); nothing here throws. The maths runs in double
// precision and setup() allocates nothing, so setTone() may run on the render thread between
// blocks, the filter's history staying.
//
// Threads: as BaseFilter.

#include "effects/dsp/IIRFilter.h"
#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
template <typename DataType>
class TS9ToneCoefficients : public TypedBaseFilter<DataType>
{
public:
    static constexpr int order = 2;

    /** The network's parts, at the values of the pedal. */
    struct Components
    {
        double r1 = 1e3; // ohms
        double r2 = 10e3;
        double r3 = 1e3;
        double r4 = 220;
        double r5 = 22e3;
        double c1 = 22e-9; // farads
        double c2 = 22e-9;
    };

    /** H(s) as coefficients in ascending powers of s (the numerator's s^2 term is 0). */
    struct AnalogTransferFunction
    {
        double numerator[order + 1] {};
        double denominator[order + 1] {};
    };

    TS9ToneCoefficients();

    /** Stores the parts; the coefficients follow at the next setup() (a rate or knob change). */
    void setComponents (const Components& newComponents) noexcept { components = newComponents; }
    const Components& getComponents() const noexcept { return components; }

    /** Sets the knob (kept in [0, 1], see above) and recomputes the coefficients. */
    void setTone (DataType value) noexcept;
    DataType getTone() const noexcept { return alpha; }

    /** The analog network's transfer function at the current parts and knob. */
    AnalogTransferFunction analogTransferFunction() const noexcept;

protected:
    void setup() override;

    CoefficientVector<double> coefficientsIn;
    CoefficientVector<double> coefficientsOut;

private:
    Components components;
    DataType alpha = 1;
};
} // namespace ATK
