/*
 * Reads a ring buffer at a delay that changes with every sample, interpolating between two
 * neighbouring stored samples, and writes the input plus fixed-delay feedback back into the ring.
 * The interpolator is recursive: each read needs the result of the one before, so that value is
 * kept across blocks together with the write position. Both reads and the feedback tap come before
 * the write, and all of them wrap with a bit mask.
 */
#include "effects/dsp/UniversalVariableDelayLineFilter.h"

#include <algorithm>
#include <cmath>

namespace ATK
{
namespace
{
/** The smallest power of two above n. */
int64_t ringLengthAbove (int64_t n)
{
    // The mask needs a power of two, and the result is strictly above n: 4 gives 8, so a sample 4
    // places back never shares the slot being written.
    int64_t length = 1;
    while (length <= n)
        length *= 2;
    return length;
}
} // namespace

// The initialisers build on one another, so the members must stay declared in this order:
// maxDelay, history, mask, centralDelay.
template <typename DataType>
UniversalVariableDelayLineFilter<DataType>::UniversalVariableDelayLineFilter (int64_t maxDelaySamples)
    : TypedBaseFilter<DataType> (2, 1),
      maxDelay (std::max (minMaxDelay, maxDelaySamples)),
      history ((size_t) ringLengthAbove (maxDelay), DataType {}),
      mask ((int64_t) history.size() - 1),
      centralDelay (maxDelay / 2)
{
}

template <typename DataType>
void UniversalVariableDelayLineFilter<DataType>::setCentralDelay (int64_t samples) noexcept
{
    centralDelay = std::clamp<int64_t> (samples, 1, maxDelay);
}

template <typename DataType>
void UniversalVariableDelayLineFilter<DataType>::clearHistory() noexcept
{
    std::fill (history.begin(), history.end(), DataType {});
    writeIndex = 0;
    // Left as it was, the old value would leak into the first reads of a silent line.
    lastInterpolated = 0;
}

template <typename DataType>
void UniversalVariableDelayLineFilter<DataType>::fullSetup()
{
    TypedBaseFilter<DataType>::fullSetup();
    clearHistory();
}

template <typename DataType>
void UniversalVariableDelayLineFilter<DataType>::processImpl (int64_t size)
{
    const DataType* x = this->convertedInputs[0];
    const DataType* delays = this->convertedInputs[1];
    DataType* y = this->outputs[0];
    DataType* line = history.data();

    const DataType shortest = 1;
    // The read also takes the sample one further back, which at this limit is maxDelay places
    // away.
    const auto longest = (DataType) (maxDelay - 1);
    int64_t write = writeIndex;
    DataType last = lastInterpolated;

    for (int64_t i = 0; i < size; ++i)
    {
        DataType d = delays[i];
        d = d >= shortest ? d : shortest; // a NaN too
        d = d <= longest ? d : longest;

        const auto whole = (int64_t) d;
        const DataType fraction = d - (DataType) whole;

        // Both samples lie in the past: the newest of them is `whole` >= 1 samples back.
        const DataType older = line[(write - whole - 1) & mask];
        // The mask also wraps negative indices: write 1 and whole 3 give -2, and -2 & 7 is 6.
        const DataType newer = line[(write - whole) & mask];
        // For older 0.2, newer 0.4, last 0.2 and fraction 0.25 this gives 0.2 + 0.75 x 0.2 = 0.35.
        const DataType interpolated = older + (1 - fraction) * (newer - last);

        DataType p = feedback != 0 ? feedback * line[(write - centralDelay) & mask] + x[i] : x[i];

        if (! std::isfinite (p))
            p = DataType {};

        line[write] = p;
        y[i] = feedforward * interpolated + blend * p;
        last = interpolated;
        write = (write + 1) & mask;
    }

    writeIndex = write;
    lastInterpolated = last;
}

template class UniversalVariableDelayLineFilter<float>;
template class UniversalVariableDelayLineFilter<double>;
} // namespace ATK
