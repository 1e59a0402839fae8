#pragma once

// Two read-only questions the recognition asks of a frame's filled SalienceWorkspace: the
// harmonic profile of one pitch (each of its first eleven harmonics in the root spectrum, limited
// by the spectrum one fundamental below and above it), and the score of a pitch set (how much of
// the spectral energy around the set's harmonics the set explains). Both run on the render thread
// inside the recognition, change nothing in the workspace and never allocate.

#include "analysis/SalienceWorkspace.h"

#include <cstdint>

/** Clears both arrays, then fills `profile` entries 1..11 with the pitch's harmonic profile.
    `levels` is only cleared: callers collect other levels of the chosen pitch in it. */
void computeHarmonicProfile (const SalienceWorkspace& workspace, int pitch,
                             float (&levels)[SalienceWorkspace::harmonicEntries],
                             float (&profile)[SalienceWorkspace::harmonicEntries]) noexcept;

/** The share of explained energy of a pitch set (bit i = MIDI pitch 28 + i, one to six
    pitches), from 0 to 1: near 1 when the regions next to the set's harmonics are weak, near 0
    when they dominate. An empty set, or one with no modelled region, scores 0. */
float scorePitchSet (const SalienceWorkspace& workspace, uint64_t pitchSet) noexcept;
