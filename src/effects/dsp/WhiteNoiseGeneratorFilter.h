#pragma once

// A source of uniform white noise in [minimum, maximum): one output port, no inputs. Its
// generator is the standard 32-bit Mersenne Twister in its default seeding, so two sources built
// alike produce the same sequence; the sequence runs on from block to block. Each sample is one
// draw d of the generator mapped as u = (d x 2^-32) x (maximum - minimum) + minimum in single
// precision, drawn again while u reaches maximum.
//
// Threads: as BaseFilter.

#include "effects/dsp/TypedBaseFilter.h"

#include <random>

namespace ATK
{
template <typename DataType>
class WhiteNoiseGeneratorFilter : public TypedBaseFilter<DataType>
{
public:
    WhiteNoiseGeneratorFilter();

    void setMinimum (DataType value) noexcept { minimum = value; }
    DataType getMinimum() const noexcept { return minimum; }

    void setMaximum (DataType value) noexcept { maximum = value; }
    DataType getMaximum() const noexcept { return maximum; }

    /** One value of the sequence (what the next output sample would be). */
    DataType draw() noexcept;

protected:
    void processImpl (int64_t size) override;

private:
    std::mt19937 generator; // default seed
    DataType minimum = 0;
    DataType maximum = 1;
};
} // namespace ATK
