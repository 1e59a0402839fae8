/*
 * Runs each input sample of a block through the static shape() polynomial into the single output,
 * carrying nothing from one sample to the next.
 */
#include "effects/dsp/TanhFilter.h"

namespace ATK
{
template <typename DataType>
TanhFilter<DataType>::TanhFilter()
    : TypedBaseFilter<DataType> (1, 1)
{
}

template <typename DataType>
void TanhFilter<DataType>::processImpl (int64_t size)
{
    const DataType* x = this->convertedInputs[0];
    DataType* y = this->outputs[0];

    for (int64_t n = 0; n < size; ++n)
        y[n] = shape (x[n]);
}

template class TanhFilter<double>;
} // namespace ATK
