#pragma once

// Doubles the sample rate by polynomial interpolation: every input sample becomes two output
// samples, the one at the position of an earlier input sample and the one midway to the next,
// both from a 6-point, 5th-order polynomial (the published optimal interpolator for 2x
// oversampled signals, in its z-form). The stage reads 6 input samples of history and delays the
// signal by 4 input samples (8 output samples). The nonlinear stages of the amp and the pedals
// run behind it when their oversampling is on; a low-pass and a DecimationFilter bring the rate
// back down.
//
// Threads: as BaseFilter.

#include "effects/dsp/TypedBaseFilter.h"

#include <array>

namespace ATK
{
/** The interpolator's 18 weights: six polynomial terms of three input pairs each. */
template <typename DataType>
struct Oversampling6points5order_2
{
    static constexpr int points = 6;       // input samples the interpolator reads
    static constexpr int delaySamples = 4; // input samples the stage delays the signal by
    static constexpr int ratio = 2;        // output samples per input sample

    /** C[3t + p] weighs pair p + 1 in polynomial term t: the even sums for terms 0, 2, 4, the odd
        differences for terms 1, 3, 5. */
    static constexpr std::array<DataType, 18> coefficients {
        0.405133963f, 0.0925179422f,  0.00234806607f, 0.283428073f,  0.217032775f,    0.0130929472f,
        -0.19133769f, 0.161878452f,   0.0294601712f,  -0.164716259f, -0.00154547207f, 0.0339927152f,
        0.038457986f, -0.0571293607f, 0.0186675098f,  0.0431795008f, -0.0180281419f,  0.00152170018f
    };
};

template <typename DataType, class Coefficients>
class OversamplingFilter : public TypedBaseFilter<DataType>
{
public:
    /** One input and one output port; the owner sets the output rate to twice the input rate. */
    OversamplingFilter();

protected:
    /** size output samples from size / 2 input samples; nothing when size <= 1. */
    void processImpl (int64_t size) override;
};
} // namespace ATK
