#pragma once

// The position a knob of a linear design takes for a value from outside (a state, a patch, a
// share code): moved into [0, 1], and a value that is not a number leaves the knob where it was.
// The tone stack of the amps and the pedals' tone circuits share it, so none of their setters
// throws.
//
// Threads: a plain function.

#include <algorithm>
#include <cmath>

namespace ATK
{
/** value moved into [0, 1], or current when value is not a number. */
template <typename DataType>
DataType knobPosition (DataType value, DataType current) noexcept
{
    if (std::isnan (value))
        return current;
    return std::clamp (value, DataType (0), DataType (1));
}
} // namespace ATK
