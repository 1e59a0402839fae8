#pragma once

// The evidence the guitar recognisers ask of a pitch that has just entered their best pitch set
// before they let it sound: whether the set's harmonic model covers the spectrum's peaks, how
// many of the pitch's harmonics stand clean of their neighbours rather than sitting in dips, and
// what share of its harmonic bins are real spectral peaks.
//
// Pure functions of one frame's SalienceWorkspace, run on the render thread inside the
// recognition; they use fixed stack tables and never allocate or lock. Spectrum positions near
// the ends of the spectrum read 0 outside it.

#include "analysis/SalienceWorkspace.h"

#include <cstdint>

/** The ratio of a pitch's clean harmonics to twice its unexplained dips in the sharpened
    spectrum. A harmonic is clean when its neighbouring harmonics are at most twice as strong
    (harmonic 1 against the weaker of harmonics 2 and 3, harmonic 11 against harmonic 10); any
    other harmonic is a dip, which counts unless another pitch of the set has a harmonic within
    10 bins of it (every dip counts when the set is empty). Infinite when no dip counts. */
float countHarmonicDips (const SalienceWorkspace& workspace, int pitch, uint64_t pitchSet) noexcept;

/** True when a set's harmonic model explains too little of the spectrum's peaks: the sum of its
    band model is below 0.75 of the sharpened spectrum summed at the peak bins of the unmasked
    bands the model covers, or there are no such peaks and the model is empty. */
bool isModelCoverageShort (const SalienceWorkspace& workspace, uint64_t pitchSet) noexcept;

/** The share (0 to 1) of a pitch's harmonics (up to the first without a bin) whose bin is an
    unmasked peak of the sharpened spectrum rather than a point on a rising slope; 1 for a pitch
    without harmonics. */
float harmonicPeakShare (const SalienceWorkspace& workspace, int pitch) noexcept;

/** The harmonic evidence both guitar recognisers ask of a new pitch of a set: true (the pitch
    waits) when countHarmonicDips within the set is below 1.75 or harmonicPeakShare is below
    0.499. A pitch without any harmonic (no dips, no clean ones) does not fail the dip test. */
bool lacksHarmonicEvidence (const SalienceWorkspace& workspace, int pitch, uint64_t pitchSet) noexcept;
