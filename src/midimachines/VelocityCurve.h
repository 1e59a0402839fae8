#pragma once

// The velocity curve: how a note's level is shaped by the "velocity gain", "velocity tone" and
// "velocity curve" controls before it becomes a MIDI velocity. The velocity stage applies it to
// every note, and the velocity display shows the same numbers. Pure arithmetic, any thread.

struct VelocityCurve
{
    /** Semitones above the lowest open string over which the tone tilt goes from one end to the
        other. */
    static constexpr float toneSpanSemitones = 36.0f;

    float tone = 0.5f;  // 0..1; 0.5 treats every pitch alike, 1 favours high notes, 0 low notes
    float gain = 0.5f;  // level scale
    float curve = 0.0f; // -2..2; above 0 lifts soft notes, below 0 pushes them down

    /** The level (on the 0..100 velocity scale) a note of this pitch and level gets, with
        `lowestOpenPitch` the lowest open string of the player's tuning. The level is scaled by the
        gain and by the tone factor kept within 0..1, then bent by the curve. */
    float apply (int lowestOpenPitch, int pitch, float level) const noexcept;

    /** The tone's tilt for a pitch, before apply() keeps it within 0..1: 1 at every pitch for a
        tone of 0.5; for a higher tone it rises from 1 - 2 (tone - 0.5) at the lowest open string
        to 1 at toneSpanSemitones above it, for a lower tone it falls from 1 to 1 + 2 (tone - 0.5)
        there; beyond the span it stays, below the lowest string it goes on. */
    float toneFactor (int lowestOpenPitch, int pitch) const noexcept;
};
