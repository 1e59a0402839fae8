#pragma once

// The per-pitch history rings every recogniser keeps from frame to frame: six rings of 20 frames
// of one value per pitch 28..91. Each recogniser decides what its rings hold and pushes one frame
// into each ring it uses per analysis frame; the pitch-set search reads rings 0 and 1 for its
// onset test. A base of every recogniser, used on the render thread only.

#include <array>
#include <cstdint>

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

    /** Fills the first `ringCount` rings with 20 frames of zeros, as a recogniser does when it
        prepares for a sample rate; their newest slot comes back to where it was. */
    void clearRings (int ringCount) noexcept;

    std::array<PitchHistoryRing, numRings> rings {};
};
