#pragma once

// The ladder low-pass (LadderFilter) as a filter of the graph, without resonance and with a
// saturating output: y = 80 x ladder (x, cutoff, 0), limited to -0.99 .. 0.99. The chorus runs
// white noise through it at a cutoff of a few hertz to make the slow, bounded wandering that
// moves its delays. One input port, one output port. Setting a sampling rate starts the ladder
// afresh at the new input rate.
//
// Threads: as BaseFilter. setCutoff() allocates nothing: on a running chain it belongs to the
// render thread between blocks.

#include "effects/dsp/LadderFilter.h"
#include "effects/dsp/TypedBaseFilter.h"

template <typename DataType>
class MyLowpassFilter : public ATK::TypedBaseFilter<DataType>
{
public:
    /** The gain after the ladder and the bound of the output's magnitude. */
    static constexpr DataType outputGain = 80;
    static constexpr DataType outputLimit = (DataType) 0.99;

    /** Cutoff 1 Hz. */
    MyLowpassFilter();

    void setCutoff (DataType hertz) noexcept { cutoff = hertz; }
    DataType getCutoff() const noexcept { return cutoff; }

protected:
    /** A silent ladder at the input rate. */
    void setup() override;

    void processImpl (int64_t size) override;

private:
    LadderFilter ladder;
    DataType cutoff = 1;
};
