#pragma once

// The "Vorn Amp"'s nonlinear stage: a memoryless polynomial, y = 0.25 x + 0.18 x^2 + 0.2 x^3, on
// one input and one output port. The square term makes it asymmetric (even harmonics), the cube
// term adds odd ones; nothing limits it, so a loud input gives a loud output. An input that is
// not finite is taken as 0, as the circuit stages take it, so a burst of NaN or infinity does not
// reach the filters behind the stage.
//
// Threads: as BaseFilter.

#include "effects/dsp/TypedBaseFilter.h"

#include <cmath>

namespace ATK
{
template <typename DataType>
class TanhFilter : public TypedBaseFilter<DataType>
{
public:
    /** The polynomial's coefficients of x, x^2 and x^3. */
    static constexpr double linear = 0.25;
    static constexpr double square = 0.18;
    static constexpr double cube = 0.2;

    TanhFilter();

    /** The stage's value for one sample. */
    static DataType shape (DataType x) noexcept
    {
        return std::isfinite (x) ? (DataType) ((linear + (square + cube * x) * x) * x) : DataType (0);
    }

protected:
    void processImpl (int64_t size) override;
};
} // namespace ATK
