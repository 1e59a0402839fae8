#pragma once

// The open strings of a fretted instrument: the player's tuning record (read by the velocity
// stage), the recognisers' tunings and a track's tuning. A 10-byte value record copied by value;
// whoever owns a copy owns its thread.

#include <algorithm>
#include <cstdint>

struct Tuning
{
    static constexpr int maxStrings = 7;
    static constexpr int noStringPitch = 255; // lowestOpenPitch() of a tuning without strings

    uint8_t stringCount = 6;
    uint8_t pitches[maxStrings] = { 40, 45, 50, 55, 59, 64, 69 }; // lowest string first
    int8_t capo = 0;   // semitones added to every string
    uint8_t spare = 0;

    /** The lowest sounding open string, each string's pitch plus capo taken as an 8-bit value;
        255 without strings. Counts above seven read the seven slots the record has. */
    int lowestOpenPitch() const noexcept
    {
        int lowest = noStringPitch;
        const int count = std::min ((int) stringCount, maxStrings);
        for (int i = 0; i < count; ++i)
            lowest = std::min (lowest, (int) (uint8_t) (pitches[i] + capo));
        return lowest;
    }
};

static_assert (sizeof (Tuning) == 10, "Tuning is a 10-byte record");
