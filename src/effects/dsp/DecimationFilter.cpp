/*
 * Lowers the sample rate by a whole factor, which setup() derives from the two rates and
 * processImpl() uses as its stride through each port; there is no low-pass here, so content above
 * half the output rate must be removed upstream or it aliases.
 */
#include "effects/dsp/DecimationFilter.h"

namespace ATK
{
namespace
{
/** y[j] = x[j x Factor]: a stride the compiler knows, so it gathers several samples at a time. */
template <int Factor, typename DataType>
void keepEveryFactorth (const DataType* x, DataType* y, int64_t size) noexcept
{
    for (int64_t j = 0; j < size; ++j)
        y[j] = x[j * Factor];
}
} // namespace

template <typename DataType>
DecimationFilter<DataType>::DecimationFilter (int numPorts)
    : TypedBaseFilter<DataType> (numPorts, numPorts)
{
}

template <typename DataType>
void DecimationFilter<DataType>::setup()
{
    const int in = this->inputSamplingRate;
    const int out = this->outputSamplingRate;
    // Testing out first keeps the modulo from dividing by zero; 96000 to 48000 gives 2, while
    // 44100 to 48000 leaves a remainder and gives 0.
    decimationFactor = out != 0 && in % out == 0 ? in / out : 0;
}

template <typename DataType>
void DecimationFilter<DataType>::processImpl (int64_t size)
{
    for (int port = 0; port < this->nbInputPorts; ++port)
    {
        const DataType* x = this->convertedInputs[(size_t) port];
        DataType* y = this->outputs[(size_t) port];

        if (decimationFactor == 2) // the oversampling effects' factor
        {
            keepEveryFactorth<2> (x, y, size);
            continue;
        }

        // Reads up to x[(size - 1) * decimationFactor]: at factor 4, three outputs take x[0], x[4]
        // and x[8].
        for (int64_t j = 0; j < size; ++j)
            y[j] = x[j * decimationFactor];
    }
}

template class DecimationFilter<float>;
template class DecimationFilter<double>;
} // namespace ATK
