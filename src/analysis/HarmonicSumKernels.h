#pragma once

// The harmonic-sum salience kernels of the two sample-rate families. A kernel tries every
// candidate fundamental in quarter-bin steps, sums the spectrum at the candidate's first eleven
// harmonics and keeps, for each semitone band (MIDI pitch), the largest sum and the fundamental
// that produced it. Candidates are visited from the highest root down, each root followed by its
// lower octaves, so among equal sums in a band the first visited stays.
//
// The candidate tables are constants built once at program start; the kernels only read the
// spectrum and write the workspace's bandSalience and bandF0. Called on the render thread from
// computeHarmonicSalience(); they never allocate.

#include <cstdint>

struct SalienceWorkspace;

/** One candidate fundamental of a kernel, with everything the sum needs precomputed. */
struct HarmonicSumCandidate
{
    float f0Bins = 0.0f;      // fundamental in bins, a multiple of 0.25
    int32_t band = 0;         // MIDI pitch whose semitone holds the fundamental
    int32_t numHarmonics = 0; // harmonics summed: those whose bin is at most 1022
    int16_t bins[11] {};      // bins of harmonics 1..numHarmonics
};

/** A kernel's candidates in visiting order. */
struct HarmonicSumFamily
{
    const HarmonicSumCandidate* candidates = nullptr;
    int numCandidates = 0;
    float binWidthHz = 0.0f;
    float lowestF0Bins = 0.0f;
    float highestF0Bins = 0.0f;
};

/** The 48 kHz family (48000, 96000, 192000 Hz): bin width 48000/8192 Hz, fundamentals 11.00 to
    218.50 bins, 831 candidates. */
const HarmonicSumFamily& getHarmonicSumFamily48k() noexcept;

/** The 44.1 kHz family (44100, 88200, 176400 Hz): bin width 44100/8192 Hz, fundamentals 12.00
    to 230.00 bins, 873 candidates. */
const HarmonicSumFamily& getHarmonicSumFamily44k() noexcept;

/** Fills workspace.bandSalience and workspace.bandF0 from a 1024-bin spectrum with the 48 kHz
    family's candidates: -10000 and 0 in every band first, then the largest sum of each band
    (strictly greater wins, so a sum that is not a number never does). */
void harmonicSumKernel48k (SalienceWorkspace& workspace, const float* spectrum) noexcept;

/** The same with the 44.1 kHz family's candidates. */
void harmonicSumKernel44k (SalienceWorkspace& workspace, const float* spectrum) noexcept;
