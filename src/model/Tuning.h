#pragma once

// The open strings of a fretted instrument: the player's tuning record (read by the velocity
// stage), the recognisers' tunings and a track's tuning. A 10-byte value record copied by value;
// whoever owns a copy owns its thread.

#include <algorithm>
#include <array>
#include <cstdint>

struct Tuning
{
    static constexpr int maxStrings = 7;
    static constexpr int noStringPitch = 255; // lowestOpenPitch() of a tuning without strings

    uint8_t stringCount = 6;
    std::array<uint8_t, maxStrings> pitches { 40, 45, 50, 55, 59, 64, 69 }; // lowest string first
    int8_t capo = 0;                                                        // semitones added to every string
    uint8_t spare = 0;

    /** The string count kept within 0..7. */
    int numStrings() const noexcept { return std::min ((int) stringCount, maxStrings); }

    /** The lowest sounding open string, each string's pitch plus capo taken as an 8-bit value;
        255 without strings. Counts above seven read the seven slots the record has. */
    int lowestOpenPitch() const noexcept
    {
        int lowest = noStringPitch;
        for (int i = 0; i < numStrings(); ++i)
            lowest = std::min (lowest, (int) (uint8_t) (pitches[(size_t) i] + capo));
        return lowest;
    }

    /** The six-string guitar in standard tuning (the player's default). */
    static constexpr Tuning guitar() noexcept { return {}; }

    /** The four-string bass as played: the player's tuning in the bass edition. */
    static constexpr Tuning bassPlayed() noexcept { return { 4, { 28, 33, 38, 43, 47, 52, 57 }, 0, 0 }; }

    /** The bass one octave up, as its pitch-set search sees it on the bass's finer spectrum. */
    static constexpr Tuning bassAnalysis() noexcept { return { 4, { 40, 45, 50, 55, 59, 64, 69 }, 0, 0 }; }

    bool operator== (const Tuning& other) const noexcept
    {
        return stringCount == other.stringCount && pitches == other.pitches && capo == other.capo
               && spare == other.spare;
    }

    bool operator!= (const Tuning& other) const noexcept { return ! (*this == other); }
};

static_assert (sizeof (Tuning) == 10, "Tuning is a 10-byte record");
