#pragma once

// Small helpers the built-in effects with float-list states share: a normalised parameter value
// as it is stored (kept in [0, 1]; a value that is not a number is refused), the whole-number and
// oversampling display texts, and the 32-bit floats of a state block in the machine's byte
// order.
//
// Threads: plain functions.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace EffectValues
{
constexpr float millisecondsPerSecond = 1000.0f;

/** A parameter value as stored: value moved into [0, 1]; nothing when it is not a number. */
inline std::optional<float> normalised (double value) noexcept
{
    if (std::isnan (value))
        return std::nullopt;
    return (float) std::clamp (value, 0.0, 1.0);
}

/** floor (v x 100 + 0.5) as a whole number: 0.256 shows "26", 0.25 "25". */
inline juce::String wholeNumberText (double value)
{
    return juce::String ((int) std::floor (value * 100.0 + 0.5));
}

/** The oversampling choice: "None" below 0.5, else "x2". */
inline bool oversamplingOn (double value) noexcept
{
    return value >= 0.5;
}

inline juce::String oversamplingText (double value)
{
    return oversamplingOn (value) ? "x2" : "None";
}

/** Float number `index` of a state block (the caller checked the size). */
inline float readFloat (const void* data, int index) noexcept
{
    float value;
    std::memcpy (&value, static_cast<const char*> (data) + (size_t) index * sizeof (float), sizeof (value));
    return value;
}

inline void appendFloat (juce::MemoryBlock& block, float value)
{
    block.append (&value, sizeof (value));
}
} // namespace EffectValues
