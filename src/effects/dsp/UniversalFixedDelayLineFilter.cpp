/*
 * Runs a comb filter over a ring buffer. For each sample, processImpl() reads the value stored
 * `delay` places back, adds it to the input through the feedback gain, passes the sum through
 * limited() and stores the result, which is also what later samples read. The setters keep the
 * delay below the ring's length, and the index arithmetic relies on that. The write position
 * carries over from block to block, and only clearHistory() sends it back to the start.
 */
#include "effects/dsp/UniversalFixedDelayLineFilter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ATK
{
template <typename DataType>
UniversalFixedDelayLineFilter<DataType>::UniversalFixedDelayLineFilter (int64_t lineLength)
    : TypedBaseFilter<DataType> (1, 1),
      history ((size_t) std::max<int64_t> (1, lineLength), DataType {})
{
}

template <typename DataType>
void UniversalFixedDelayLineFilter<DataType>::setDelay (int64_t newDelay)
{
    if (newDelay < 0)
        throw std::out_of_range ("Delay must be positive");

    if (newDelay >= getLineLength())
        throw std::out_of_range ("Delay must be less than delay line size");

    delay = newDelay;
}

template <typename DataType>
void UniversalFixedDelayLineFilter<DataType>::setFeedback (DataType newFeedback)
{
    if (! (std::abs (newFeedback) <= 1)) // a NaN is out of range too
        throw std::out_of_range ("Feedback must be between -1 and 1 to avoid divergence");

    feedback = newFeedback;
}

template <typename DataType>
void UniversalFixedDelayLineFilter<DataType>::setLoopLimit (DataType limit) noexcept
{
    loopLimit = limit > 0 ? limit : DataType {}; // a NaN takes the bound away too
    loopKnee = (DataType) (loopKneeShare * (double) loopLimit);
}

template <typename DataType>
DataType UniversalFixedDelayLineFilter<DataType>::limited (DataType x, DataType p) const noexcept
{
    const DataType magnitude = std::abs (p);
    const DataType input = std::abs (x);

    // Three cases pass unchanged: no limit is set, the sample is within the knee, or the feedback
    // has not raised it above its input.
    if (loopLimit <= 0 || magnitude <= loopKnee || magnitude <= input)
        return p;

    // Above the knee the rest of the way to the limit is covered by a tanh, whose slope at the
    // knee is 1 like the straight line's below it. An input beyond the knee moves both up to it.
    const DataType knee = std::max (loopKnee, input);
    // With limit 1, knee 0.95, input 0.5 and p 1.05, room is 0.05 and the result is 0.95 + 0.05
    // tanh(2), about 0.998. With input 1.2 and p 1.5, knee and limit both become 1.2, room is 0
    // and the result is 1.2; the test below avoids dividing by that 0.
    const DataType room = std::max (loopLimit, input) - knee;
    const DataType bent = room > 0 ? knee + room * std::tanh ((magnitude - knee) / room) : knee;
    return p < 0 ? -bent : bent;
}

template <typename DataType>
void UniversalFixedDelayLineFilter<DataType>::clearHistory() noexcept
{
    std::fill (history.begin(), history.end(), DataType {});
    writeIndex = 0;
}

template <typename DataType>
void UniversalFixedDelayLineFilter<DataType>::fullSetup()
{
    TypedBaseFilter<DataType>::fullSetup();
    // Delay, gains and loop limit are kept; only the stored samples go.
    clearHistory();
}

template <typename DataType>
void UniversalFixedDelayLineFilter<DataType>::processImpl (int64_t size)
{
    const DataType* x = this->convertedInputs[0];
    DataType* y = this->outputs[0];
    DataType* line = history.data();
    const int64_t length = getLineLength();
    int64_t write = writeIndex;

    if (delay == 0)
    {
        const DataType gain = blend + feedforward;

        for (int64_t i = 0; i < size; ++i)
        {
            const DataType p = std::isfinite (x[i]) ? x[i] : DataType {};
            y[i] = gain * p;
            // The line is filled even though nothing is read from it, so a delay set later finds
            // the recent samples in place.
            line[write] = p;
            write = write + 1 == length ? 0 : write + 1;
        }
    }
    else
    {
        // One addition is enough because the delay is below the length: write 2, delay 5 and
        // length 8 give -3, then 5.
        int64_t read = write - delay;
        if (read < 0)
            read += length;

        for (int64_t i = 0; i < size; ++i)
        {
            const DataType delayed = line[read];
            DataType p = limited (x[i], x[i] + feedback * delayed);

            // Tested after the feedback is added, so a sum that overflowed is caught as well as a
            // bad input, and the line holds finite values only.
            if (! std::isfinite (p))
                p = DataType {};

            y[i] = blend * p + feedforward * delayed;
            line[write] = p;
            write = write + 1 == length ? 0 : write + 1;
            read = read + 1 == length ? 0 : read + 1;
        }
    }

    writeIndex = write;
}

template class UniversalFixedDelayLineFilter<float>;
template class UniversalFixedDelayLineFilter<double>;
} // namespace ATK
