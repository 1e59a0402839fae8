/*
 * Folds six past samples into three sums and three differences, weighs these into the six
 * coefficients of a polynomial, and evaluates it at two positions for two output samples. The
 * constructor requests the history that processImpl() reads before the start of its block. No
 * other state is carried from block to block.
 */
#include "effects/dsp/OversamplingFilter.h"

namespace ATK
{
template <typename DataType, class Coefficients>
OversamplingFilter<DataType, Coefficients>::OversamplingFilter()
    : TypedBaseFilter<DataType> (1, 1)
{
    // At j = 0 the loop reads x[-6], so six samples from before the block must be present.
    this->setInputDelay (Coefficients::points);
}

template <typename DataType, class Coefficients>
void OversamplingFilter<DataType, Coefficients>::processImpl (int64_t size)
{
    const auto& c = Coefficients::coefficients;
    const DataType z = DataType (-0.5); // the position of the earlier input sample of the pair
    const int64_t numInputs = size / Coefficients::ratio;

    for (int port = 0; port < this->nbInputPorts; ++port)
    {
        const DataType* x = this->convertedInputs[(size_t) port];
        DataType* y = this->outputs[(size_t) port];

        for (int64_t j = 0; j < numInputs; ++j)
        {
            // Position z = 0 lies midway between in[-4] and in[-3], so z = -0.5 falls on in[-4],
            // which gives the delay of 4.
            const DataType* in = x + j; // in[-6] .. in[-1]

            const DataType even1 = in[-3] + in[-4], odd1 = in[-3] - in[-4];
            const DataType even2 = in[-2] + in[-5], odd2 = in[-2] - in[-5];
            const DataType even3 = in[-1] + in[-6], odd3 = in[-1] - in[-6];

            const DataType c0 = c[0] * even1 + c[1] * even2 + c[2] * even3;
            const DataType c1 = c[3] * odd1 + c[4] * odd2 + c[5] * odd3;
            const DataType c2 = c[6] * even1 + c[7] * even2 + c[8] * even3;
            const DataType c3 = c[9] * odd1 + c[10] * odd2 + c[11] * odd3;
            const DataType c4 = c[12] * even1 + c[13] * even2 + c[14] * even3;
            const DataType c5 = c[15] * odd1 + c[16] * odd2 + c[17] * odd3;

            y[2 * j] = ((((c5 * z + c4) * z + c3) * z + c2) * z + c1) * z + c0;
            // At z = 0 all higher terms vanish and only c0 is left.
            y[2 * j + 1] = c0;
        }
    }
}

template class OversamplingFilter<float, Oversampling6points5order_2<float>>;
template class OversamplingFilter<double, Oversampling6points5order_2<double>>;
} // namespace ATK
