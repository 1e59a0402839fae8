/*
 * Converts a tuning's open strings to and from a bit mask, and moves that mask in and out of a
 * value tree. maskOf() feeds writeMask() on the way out, while readMask() feeds tuningOf() on the
 * way in. Zero links the two reading steps: a missing or unreadable value is read as 0, which
 * tuningOf() turns into the caller's fallback tuning.
 */
#include "rack/TuningStore.h"

#include "rack/PatchTreeValues.h"

#include <limits>
#include <optional>

namespace
{
/** A decimal 64-bit integer written as the whole text ("-" and digits), or nothing when the text
    is anything else or out of range. JUCE's own reader wraps around instead. */
std::optional<int64_t> parseInt64 (const juce::String& text)
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    // Refuses the empty text and a lone "-" alike.
    if (p.isEmpty())
        return std::nullopt;

    // Magnitudes up to 2^63 fit; 2^63 itself only as a negative number.
    constexpr uint64_t limit = (uint64_t) std::numeric_limits<int64_t>::max() + 1;
    uint64_t magnitude = 0;

    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < '0' || c > '9')
            return std::nullopt;

        const auto digit = (uint64_t) (c - '0');

        // Tests before multiplying, so magnitude can never wrap. With magnitude
        // 922337203685477580, digit 8 still passes and gives exactly 2^63, while 9 is refused.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;

        magnitude = magnitude * 10 + digit;
    }

    // 2^63 has no positive int64_t to negate, so the minimum is returned directly.
    if (negative)
        return magnitude == limit ? std::numeric_limits<int64_t>::min() : -(int64_t) magnitude;

    if (magnitude == limit)
        return std::nullopt;

    return (int64_t) magnitude;
}
} // namespace

namespace TuningStore
{
juce::String keyFor (bool bassEdition)
{
    return bassEdition ? "tuning-bass" : "tuning-guitar";
}

int64_t maskOf (const Tuning& tuning)
{
    uint64_t mask = 0;

    for (int i = 0; i < tuning.numStrings(); ++i)
    {
        const int pitch = tuning.pitches[(size_t) i];

        // The range test also keeps the shift within 0 to 63. Pitch 40 sets bit 12.
        if (pitch >= lowestPitch && pitch <= highestPitch)
            mask |= uint64_t { 1 } << (pitch - lowestPitch);
    }

    return (int64_t) mask;
}

Tuning tuningOf (int64_t mask, const Tuning& whenEmpty)
{
    if (mask == 0)
        return whenEmpty;

    Tuning tuning;
    tuning.stringCount = 0;
    tuning.pitches.fill (0);
    tuning.capo = 0;
    tuning.spare = 0;

    const auto bits = (uint64_t) mask;

    // Scanning upwards gives the lowest pitch first: bits 0 and 5 become pitches 28 and 33. Set
    // bits beyond the last free string are ignored.
    for (int bit = 0; bit < 64 && tuning.stringCount < Tuning::maxStrings; ++bit)
        if ((bits >> bit) & 1u)
            tuning.pitches[tuning.stringCount++] = (uint8_t) (lowestPitch + bit);

    return tuning;
}

int64_t readMask (const juce::ValueTree& tree, const juce::String& key)
{
    const auto* value = findTreeValue (tree, key);

    if (value == nullptr)
        return 0;

    // Values of other types go through their text, which must be a whole decimal integer to count.
    if (value->isInt() || value->isInt64())
        return (int64_t) static_cast<juce::int64> (*value);

    return parseInt64 (value->toString().trim()).value_or (0);
}

void writeMask (juce::ValueTree& tree, const juce::String& key, int64_t mask)
{
    writeTreeValue (tree, key, juce::var ((juce::int64) mask));
}
} // namespace TuningStore
