#pragma once

// Signals and a double-precision reference for the convolution tests: decaying noise responses,
// a test input that starts with a unit impulse (so any latency shows at sample 0) followed by
// spread spikes and a burst of noise across block edges, the direct convolution of the two, and
// a driver that feeds a convolver in calls of one length.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace convolution_fixtures
{
/** Noise whose envelope falls from 1 to 0.01 over the length: no sample at the end trims away. */
inline std::vector<float> decayingNoise (std::size_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (0.3f, 1.0f);
    std::vector<float> response (length);

    for (std::size_t i = 0; i < length; ++i)
    {
        const double envelope = std::pow (0.01, length > 1 ? (double) i / (double) (length - 1) : 0.0);
        const float sign = (generator() & 1) != 0 ? 1.0f : -1.0f;
        response[i] = sign * distribution (generator) * (float) envelope;
    }

    return response;
}

/** A unit impulse at 0, `spikes` random spikes spread over the length, and 300 samples of noise
    starting at burstStart. */
inline std::vector<float> testInput (std::size_t length, unsigned seed, std::size_t burstStart, int spikes = 40)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> amplitude (-1.0f, 1.0f);
    std::uniform_int_distribution<std::size_t> position (1, length - 1);
    std::vector<float> input (length, 0.0f);

    input[0] = 1.0f;

    for (int i = 0; i < spikes; ++i)
        input[position (generator)] = amplitude (generator);

    for (std::size_t i = burstStart; i < std::min (length, burstStart + 300); ++i)
        input[i] = amplitude (generator);

    return input;
}

/** The first `length` samples of x convolved with h, in double precision (zeros of x skipped). */
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h,
                                              std::size_t length)
{
    std::vector<double> y (length, 0.0);

    for (std::size_t i = 0; i < std::min (x.size(), length); ++i)
    {
        if (x[i] == 0.0f)
            continue;

        const std::size_t count = std::min (h.size(), length - i);
        for (std::size_t k = 0; k < count; ++k)
            y[i + k] += (double) x[i] * (double) h[k];
    }

    return y;
}

/** Feeds the whole input to the convolver in calls of callLength (the last one shorter). */
template <typename ConvolverType>
std::vector<float> runInCalls (ConvolverType& convolver, const std::vector<float>& input, std::size_t callLength)
{
    std::vector<float> output (input.size(), 0.0f);

    for (std::size_t start = 0; start < input.size(); start += callLength)
    {
        const auto count = std::min (callLength, input.size() - start);
        convolver.process (input.data() + start, output.data() + start, count);
    }

    return output;
}

inline double peakOf (const std::vector<double>& signal)
{
    double peak = 0.0;
    for (const double x : signal)
        peak = std::max (peak, std::abs (x));
    return peak;
}

/** The largest |actual - expected| over [begin, end). */
inline double maxErrorOver (const std::vector<float>& actual, const std::vector<double>& expected, std::size_t begin,
                            std::size_t end)
{
    double error = 0.0;
    for (std::size_t i = begin; i < std::min ({ end, actual.size(), expected.size() }); ++i)
        error = std::max (error, std::abs ((double) actual[i] - expected[i]));
    return error;
}

inline double maxError (const std::vector<float>& actual, const std::vector<double>& expected)
{
    return maxErrorOver (actual, expected, 0, actual.size());
}
} // namespace convolution_fixtures
