#pragma once

// The legato stage's per-pitch release timers: how many more blocks a released note stays in the
// stage's output before it is removed. Owned by one legato stage and used on the render thread
// only.

#include "model/TrackedNote.h"

#include <array>
#include <vector>

class LegatoCountdown
{
public:
    static constexpr int numPitches = 128;
    static constexpr int minimumHoldBlocks = 2;

    /** Blocks a released note is held: legatoMs / frameDurationMs rounded, at least 2. A duration
        that is not a positive finite number counts as the smallest positive duration, and the
        count saturates at the largest int, so it never becomes infinite or undefined. */
    static int holdBlocks (int legatoMs, float frameDurationMs) noexcept;

    /** Starts holding the released note of this key for `blocks` more blocks. Pitches outside
        0..127 are ignored. */
    void startRelease (int channel, int pitch, int blocks) noexcept;

    /** The note of this pitch is played again: it is no longer counting down. */
    void cancelRelease (int pitch) noexcept;

    /** Every other pitch still counting down ends at the start of the next block. */
    void endOthersAtNextBlock (int pitch) noexcept;

    /** Blocks left for this pitch, 0 when nothing is pending (or the pitch is not a MIDI pitch). */
    int blocksLeft (int pitch) const noexcept;

    /** Counts every pending pitch down by one block and removes from `notes` the first note of
        each pitch whose count reaches 0 (on the released channel, or any channel when that was 0). */
    void advance (std::vector<TrackedNote>& notes);

private:
    static bool isTrackedPitch (int pitch) noexcept { return pitch >= 0 && pitch < numPitches; }

    std::array<int, numPitches> releaseCountdown {};
    std::array<int, numPitches> releaseChannel {};
};
