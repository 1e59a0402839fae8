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
        `lowestOpenPitch` the lowest open string of the player's tuning. */
    float apply (int lowestOpenPitch, int pitch, float level) const noexcept;
};
