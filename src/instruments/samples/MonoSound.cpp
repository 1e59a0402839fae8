/*
 * Converts between reader floats, gains and stored 16-bit samples. Reading and gain changes both
 * round through toSample(), and setSamples() keeps the base class's frame count in step with the
 * data.
 */
#include "instruments/samples/MonoSound.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int readChunk = 16384;
} // namespace

int16_t MonoSound::toSample (double value) noexcept
{
    // Halves round upwards: 2.5 becomes 3 and -1.5 becomes -1.
    const auto rounded = std::floor (value + 0.5);

    // The range is checked before the cast because converting an out-of-range double to an integer
    // is undefined.
    if (! (rounded >= (double) std::numeric_limits<int16_t>::min())) // NaN too
        return std::isnan (rounded) ? 0 : std::numeric_limits<int16_t>::min();
    if (rounded > (double) std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    return (int16_t) rounded;
}

void MonoSound::readSamples (juce::AudioFormatReader& reader, juce::int64 startSample, int count)
{
    count = juce::jmax (0, count);
    std::vector<int16_t> stored ((size_t) count, 0);
    // Limits the float scratch space: 40000 frames are read as 16384, 16384 and 7232.
    std::vector<float> chunk ((size_t) juce::jmin (count, readChunk));

    for (int done = 0; done < count;)
    {
        const int n = juce::jmin (readChunk, count - done);
        float* channels[] = { chunk.data() };

        // The reader zeroes what it cannot deliver (before the start and past the end).
        if (! reader.read (channels, 1, startSample + done, n))
            std::fill (chunk.begin(), chunk.begin() + n, 0.0f);

        for (int i = 0; i < n; ++i)
            stored[(size_t) (done + i)] = toSample ((double) chunk[(size_t) i] * (double) sampleScale);

        done += n;
    }

    setSamples (std::move (stored));
}

float MonoSound::getPeak() const
{
    int peak = 0;
    for (const auto s : samples)
        peak = std::max (peak, std::abs ((int) s));
    return (float) peak;
}

void MonoSound::applyGain (float gain)
{
    for (auto& s : samples)
        s = toSample ((double) s * (double) gain);
}

void MonoSound::setSamples (std::vector<int16_t> newSamples)
{
    samples = std::move (newSamples);
    numSamples = (int32_t) samples.size();
}
