#pragma once

// Butterworth low-pass and high-pass designs for IIRFilter: the analog prototype of the order's
// poles, pre-warped to the cut frequency and mapped by the bilinear transform, expanded into the
// coefficient vectors. The high-pass is the low-pass at the mirrored frequency (fs/2 - fc) with z
// replaced by -z. The design works in double precision: a low cut frequency puts the poles so
// close to z = 1 that single-precision coefficients would move them by more than their distance
// to it (a third-order 60 Hz high-pass would be off by dB, and a few hertz would be unstable).
//
// The cut frequency is kept strictly inside (0, fs/2): a value at or above half the rate (or at
// or below zero, or not a number) would put the design's tangent at its pole; it is clamped to
// the band the design handles (minimumCutFrequency .. maximumCutRatio x fs). The order is clamped
// to 1 .. maxFilterOrder. setup() allocates nothing.
//
// Threads: as BaseFilter; the setters recompute the coefficients at once, so on a running chain
// they belong to the render thread between blocks.

#include "effects/dsp/IIRFilter.h"
#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
/** The band a cut frequency is kept in: at least this many hertz ... */
constexpr float minimumCutFrequency = 1.0f;

/** ... and at most this fraction of the sample rate (just below half of it). */
constexpr float maximumCutRatio = 0.49f;

/** A cut frequency moved into the band a design at samplingRate handles. */
float clampCutFrequency (float frequency, int samplingRate) noexcept;

/** What the two designs share: the cut frequency, the order and the vectors. */
template <typename DataType>
class ButterworthCoefficientsBase : public TypedBaseFilter<DataType>
{
public:
    ButterworthCoefficientsBase();

    void setCutFrequency (DataType frequency);
    DataType getCutFrequency() const noexcept { return cutFrequency; }

    /** Sets the in and the out order together (clamped to 1 .. maxFilterOrder). */
    void setOrder (int order);
    int getOrder() const noexcept { return inOrder; }

protected:
    /** The cut frequency the design uses: the stored one moved into the band of the input rate. */
    DataType designFrequency() const noexcept;

    DataType cutFrequency = 0;
    int inOrder = 1;
    int outOrder = 1;
    CoefficientVector<double> coefficientsIn;
    CoefficientVector<double> coefficientsOut;
};

template <typename DataType>
class ButterworthLowPassCoefficients : public ButterworthCoefficientsBase<DataType>
{
protected:
    void setup() override;
};

template <typename DataType>
class ButterworthHighPassCoefficients : public ButterworthCoefficientsBase<DataType>
{
protected:
    void setup() override;
};

/** The Butterworth low-pass design of order N at the normalised frequency wn (cut / (fs/2)),
    written into the two vectors (N + 1 and N values). */
void butterworthLowPassDesign (double wn, int order, CoefficientVector<double>& coefficientsIn,
                               CoefficientVector<double>& coefficientsOut) noexcept;
} // namespace ATK
