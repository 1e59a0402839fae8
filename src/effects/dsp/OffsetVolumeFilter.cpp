/*
 * Applies one gain and one constant to the samples of each port, looping port by port. With volume
 * 2 and offset 0.5, an input of 0.25 becomes 1.0; the defaults 1 and 0 leave the signal unchanged.
 */
#include "effects/dsp/OffsetVolumeFilter.h"

namespace ATK
{
template <typename DataType>
OffsetVolumeFilter<DataType>::OffsetVolumeFilter (int numPorts)
    : TypedBaseFilter<DataType> (numPorts, numPorts)
{
}

template <typename DataType>
void OffsetVolumeFilter<DataType>::processImpl (int64_t size)
{
    for (int port = 0; port < this->nbInputPorts; ++port)
    {
        const DataType* x = this->convertedInputs[(size_t) port];
        DataType* y = this->outputs[(size_t) port];

        for (int64_t i = 0; i < size; ++i)
            y[i] = volume * x[i] + offset;
    }
}

template class OffsetVolumeFilter<float>;
template class OffsetVolumeFilter<double>;
} // namespace ATK
