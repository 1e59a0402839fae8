#pragma once

// Divides the sample rate by a whole factor by keeping every factor-th input sample, with no
// filtering of its own: the owner low-passes first. The factor is the input rate over the output
// rate when that divides exactly, else 0 (then every output repeats input sample 0 of the block).
//
// Threads: as BaseFilter.

#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
template <typename DataType>
class DecimationFilter : public TypedBaseFilter<DataType>
{
public:
    explicit DecimationFilter (int numPorts = 1);

    int getDecimationFactor() const noexcept { return decimationFactor; }

protected:
    /** Recomputes the factor from the rates. */
    void setup() override;

    /** Output j = input j x factor, for each port. */
    void processImpl (int64_t size) override;

private:
    int decimationFactor = 0;
};
} // namespace ATK
