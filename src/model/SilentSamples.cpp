#include "model/SilentSamples.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
constexpr std::size_t stretch = 64;

template <typename HoldsSound>
bool noStretchHoldsSound (std::size_t count, HoldsSound&& holdsSound) noexcept
{
    for (std::size_t start = 0; start < count; start += stretch)
        if (holdsSound (start, std::min (count, start + stretch)))
            return false;

    return true;
}
} // namespace

namespace SilentSamples
{
bool allZero (const float* samples, std::size_t count) noexcept
{
    return noStretchHoldsSound (count, [samples] (std::size_t start, std::size_t end) {
        bool sound = false;

        for (std::size_t i = start; i < end; ++i)
            sound |= samples[i] != 0.0f;

        return sound;
    });
}

bool allPositiveZero (const float* samples, std::size_t count) noexcept
{
    return noStretchHoldsSound (count, [samples] (std::size_t start, std::size_t end) {
        uint32_t bits = 0;

        for (std::size_t i = start; i < end; ++i)
        {
            uint32_t sampleBits;
            std::memcpy (&sampleBits, samples + i, sizeof (sampleBits));
            bits |= sampleBits;
        }

        return bits != 0;
    });
}

bool allPositiveZero (const float* const* channels, int numChannels, std::size_t count) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        if (! allPositiveZero (channels[c], count))
            return false;

    return true;
}
} // namespace SilentSamples
