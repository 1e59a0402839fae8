#pragma once

// The per-pitch history rings every recogniser keeps from frame to frame: six rings of 20 frames
// of one value per pitch 28..91. Each recogniser decides what its rings hold and pushes one frame
// into each ring it uses per analysis frame; the recognisers that run the pitch-set search keep
// their level sums in the first five (pushLevelSums), of which the search reads rings 0 and 1 for
// its onset test. A base of every recogniser, used on the render thread only.

#include <array>
#include <cstdint>

struct SalienceWorkspace;

/** Twenty frames of one value per pitch 28..91. A push advances `newest` and then writes the
    frame there; n frames earlier is slot (newest - n) mod 20. */
struct PitchHistoryRing
{
    static constexpr int numFrames = 20;
    static constexpr int numPitches = 64;
    static constexpr int lowestPitch = 28;

    /** Writes one frame: values[i] belongs to pitch 28 + i. */
    void push (const float* values) noexcept;

    /** Writes one frame of zeros. */
    void pushZeros() noexcept;

    /** The value of a pitch (28..91) `framesBack` frames before the newest (0 = newest); 0 for
        a pitch outside 28..91. Any frame count is taken modulo 20. */
    float valueAt (int pitch, int framesBack) const noexcept;

    /** The newest value of a pitch (0 outside 28..91). */
    float newestAt (int pitch) const noexcept { return valueAt (pitch, 0); }

    std::array<std::array<float, numFrames>, numPitches> value {};
    int32_t newest = 0;
};

class TemporalTracking
{
public:
    static constexpr int numRings = 6;

    /** The rings of the level sums, per pitch over its harmonics (see pushLevelSums). */
    struct LevelRing
    {
        static constexpr int logs = 0;       // of the log-compressed spectrum
        static constexpr int roots = 1;      // of the signed square root of the spectrum
        static constexpr int magnitudes = 2; // of the magnitude spectrum
        static constexpr int sharpened = 3;  // of the salience front end's sharpened spectrum
        static constexpr int valleys = 4;    // of the smallest root of three neighbouring harmonics
        static constexpr int count = 5;
    };

    /** Fills the first `ringCount` rings with 20 frames of zeros, as a recogniser does when it
        prepares for a sample rate; their newest slot comes back to where it was. */
    void clearRings (int ringCount) noexcept;

    /** Pushes one frame into each level ring: for every pitch 28..91, the magnitudes, roots and
        logs (1024 bins each) and the workspace's sharpened spectrum summed at the pitch's
        harmonic bins 1..summedHarmonics (1 to 11; a harmonic without a bin counts nothing), and
        the valley sum, which adds for every such harmonic whose neighbouring harmonics both have
        bins the smallest of the three roots. */
    void pushLevelSums (const SalienceWorkspace& workspace, const float* magnitudes, const float* roots,
                        const float* logs, int summedHarmonics) noexcept;

    std::array<PitchHistoryRing, numRings> rings {};
};
