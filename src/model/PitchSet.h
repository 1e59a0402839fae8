#pragma once

// Pitch sets as the recognition passes them around: an unsigned 64-bit mask in which bit i stands
// for MIDI pitch 28 + i (pitches 28 to 91). Plain inline helpers, safe on any thread. A pitch
// outside 28..91 is never a member and adding one leaves the set unchanged, so callers may test
// neighbours (p - 1, p + 1, p - 19) without checking the range first.

#include <cstdint>

namespace PitchSet
{
constexpr int lowestPitch = 28;
constexpr int highestPitch = 91;

constexpr bool isSetPitch (int pitch) noexcept
{
    return pitch >= lowestPitch && pitch <= highestPitch;
}

constexpr uint64_t bitOf (int pitch) noexcept
{
    return isSetPitch (pitch) ? (uint64_t) 1 << (pitch - lowestPitch) : 0;
}

constexpr bool contains (uint64_t set, int pitch) noexcept
{
    return (set & bitOf (pitch)) != 0;
}

constexpr uint64_t with (uint64_t set, int pitch) noexcept
{
    return set | bitOf (pitch);
}

constexpr uint64_t without (uint64_t set, int pitch) noexcept
{
    return set & ~bitOf (pitch);
}

inline int size (uint64_t set) noexcept
{
    return __builtin_popcountll (set);
}

/** Writes up to maxCount pitches of the set, lowest first; returns how many were written. */
inline int listLowestFirst (uint64_t set, int* pitches, int maxCount) noexcept
{
    int count = 0;
    for (int i = 0; i < 64 && count < maxCount; ++i)
        if ((set >> i) & 1u)
            pitches[count++] = lowestPitch + i;
    return count;
}

/** Writes up to maxCount pitches of the set, highest first; returns how many were written. */
inline int listHighestFirst (uint64_t set, int* pitches, int maxCount) noexcept
{
    int count = 0;
    for (int i = 63; i >= 0 && count < maxCount; --i)
        if ((set >> i) & 1u)
            pitches[count++] = lowestPitch + i;
    return count;
}
} // namespace PitchSet
