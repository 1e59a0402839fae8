/*
 * Fills each output block by calling draw() once per sample, so a direct call to draw() takes its
 * value out of the same running sequence.
 */
#include "effects/dsp/WhiteNoiseGeneratorFilter.h"

namespace ATK
{
namespace
{
constexpr float drawScale = 1.0f / 4294967296.0f; // 2^-32

/** Bounds that leave no room below maximum give minimum rather than drawing forever. */
constexpr int maxRedraws = 64;
} // namespace

template <typename DataType>
WhiteNoiseGeneratorFilter<DataType>::WhiteNoiseGeneratorFilter()
    : TypedBaseFilter<DataType> (0, 1)
{
}

template <typename DataType>
DataType WhiteNoiseGeneratorFilter<DataType>::draw() noexcept
{
    const float low = (float) minimum;
    const float span = (float) maximum - low;

    for (int attempt = 0; attempt < maxRedraws; ++attempt)
    {
        const float u = ((float) generator() * drawScale) * span + low;

        // The float conversion rounds the largest generator values up to 2^32: with bounds 0 and
        // 1, d = 4294967295 gives u = 1.0, which is drawn again.
        if (u < (float) maximum)
            return (DataType) u;
    }

    return minimum;
}

template <typename DataType>
void WhiteNoiseGeneratorFilter<DataType>::processImpl (int64_t size)
{
    DataType* y = this->outputs[0];

    for (int64_t i = 0; i < size; ++i)
        y[i] = draw();
}

template class WhiteNoiseGeneratorFilter<float>;
template class WhiteNoiseGeneratorFilter<double>;
} // namespace ATK
