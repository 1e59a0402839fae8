#pragma once

// The tuning record of an instrument: how many strings it has and their open pitches, lowest
// string first, with a capo position and one spare byte. The player keeps one; the bass
// recogniser keeps its played tuning and its pitch-set search an analysis tuning. A plain value,
// copied freely; safe on any thread that owns the copy.

#include <array>
#include <cstdint>

struct Tuning
{
    static constexpr int maxStrings = 7;

    uint8_t stringCount = 6;
    std::array<uint8_t, maxStrings> openPitches { 40, 45, 50, 55, 59, 64, 69 };
    uint8_t capo = 0;
    uint8_t spare = 0;

    /** The string count kept within 0..7. */
    int numStrings() const noexcept { return stringCount < maxStrings ? (int) stringCount : maxStrings; }

    /** The six-string guitar in standard tuning (the player's default). */
    static constexpr Tuning guitar() noexcept { return {}; }

    /** The four-string bass as played: the player's tuning in the bass edition. */
    static constexpr Tuning bassPlayed() noexcept { return { 4, { 28, 33, 38, 43, 47, 52, 57 }, 0, 0 }; }

    /** The bass one octave up, as its pitch-set search sees it on the bass's finer spectrum. */
    static constexpr Tuning bassAnalysis() noexcept { return { 4, { 40, 45, 50, 55, 59, 64, 69 }, 0, 0 }; }

    bool operator== (const Tuning& other) const noexcept
    {
        return stringCount == other.stringCount && openPitches == other.openPitches
            && capo == other.capo && spare == other.spare;
    }
};
