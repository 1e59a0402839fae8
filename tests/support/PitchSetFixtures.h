#pragma once

// Pitch sets written as lists of MIDI pitches in tests.

#include "model/PitchSet.h"

#include <cstdint>
#include <initializer_list>

namespace fixtures
{
/** The set of the listed pitches (bit i = MIDI pitch 28 + i). */
inline uint64_t setOf (std::initializer_list<int> pitches)
{
    uint64_t set = 0;
    for (const int p : pitches)
        set = PitchSet::with (set, p);
    return set;
}
} // namespace fixtures
