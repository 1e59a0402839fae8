/*
 * Runs each block through the ladder sample by sample, then amplifies and limits the result
 * outside the ladder, so limiting never alters the filter's state.
 */
#include "effects/dsp/MyLowpassFilter.h"

#include <algorithm>

template <typename DataType>
MyLowpassFilter<DataType>::MyLowpassFilter()
    : ATK::TypedBaseFilter<DataType> (1, 1)
{
}

template <typename DataType>
void MyLowpassFilter<DataType>::setup()
{
    ladder.prepare ((double) this->inputSamplingRate);
}

template <typename DataType>
void MyLowpassFilter<DataType>::processImpl (int64_t size)
{
    const DataType* x = this->convertedInputs[0];
    DataType* y = this->outputs[0];
    const auto hertz = (float) cutoff;

    for (int64_t i = 0; i < size; ++i)
    {
        const auto smoothed = (DataType) ladder.processSample ((float) x[i], hertz, 0.0f);
        // 0.01 from the ladder gives 0.8; 0.02 would give 1.6 and is held at 0.99.
        y[i] = std::clamp (outputGain * smoothed, -outputLimit, outputLimit);
    }
}

template class MyLowpassFilter<float>;
