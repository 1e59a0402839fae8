#pragma once

// The per-pitch evidence tests and pitch-set measures the recognisers share, all judged on one
// frame's SalienceWorkspace: whether a pitch is a credible fundamental, how the spectrum shares
// out among the pitches of a set, whether a pitch may join a set, the band model of a set, and
// the cost of a guitar fingering.
//
// Everything here runs on the render thread inside the recognition, uses fixed stack tables and
// never allocates or locks. Only isPitchSetPlausible() writes to the workspace (its per-frame
// plausibility cache); fingeringCost() updates the record it is given. Pitches are MIDI pitches;
// one outside 28..91 has no evidence (the tests fail, the measures are 0), and neighbour pitches
// (p - 1, p + 1, p - 19 ...) are only read when they lie inside the workspace's tables.

#include "analysis/SalienceWorkspace.h"

#include <array>
#include <cstdint>

/** Per-pitch table of the harmonic entries 0..11, indexed by MIDI pitch 0..91. */
using HarmonicBinTable = int32_t[SalienceWorkspace::numPitches][SalienceWorkspace::harmonicEntries];
using HarmonicLevelTable = float[SalienceWorkspace::numPitches][SalienceWorkspace::harmonicEntries];

/** The pitch's fundamental in bins: harmonicBins of the highest harmonic K (1 to 11) whose bin
    is not 0, divided by K; 0 when every bin is 0. */
float estimateF0 (const SalienceWorkspace& workspace, int pitch) noexcept;

/** The median of up to 29 values: 0 for none or more than 29; an even count yields its upper
    middle value. */
float medianOf (const float* values, int count) noexcept;

/** Median ratio of the root spectrum at the pitch's harmonic positions to the positions one
    spacing below and above them, for a lower series with spacing 2f/3, f/2 or f/3. High values
    say the harmonics stand clear of where a lower fundamental would put energy. */
float subharmonicRatioTwoThirds (const SalienceWorkspace& workspace, int pitch) noexcept;
float subharmonicRatioHalf (const SalienceWorkspace& workspace, int pitch) noexcept;
float subharmonicRatioThird (const SalienceWorkspace& workspace, int pitch) noexcept;

/** 0 when the pitch looks like the lower octave of its second or third harmonic, else 1. */
float passesOctaveCheck (const SalienceWorkspace& workspace, int pitch) noexcept;

/** The pitch's harmonic energy against that of the octave and the twelfth above; 1 for pitches
    above 72. */
float octaveEnergyRatio (const SalienceWorkspace& workspace, int pitch) noexcept;

/** True when the pitch is a plausible fundamental on its own: its limited harmonic levels stand
    above the envelope, its sub-harmonic ratios exceed the threshold (1.1 for the bass, 1.0 for
    the guitar) and it passes the octave checks. */
bool isPitchCandidate (const SalienceWorkspace& workspace, int pitch, float threshold) noexcept;

/** Shares the root spectrum out among the pitches of a set (at most six, the highest first) and
    fills, for every pitch of the set, the bins it owns and the amplitude envelope of its
    harmonics 1..11. Rows 28..91 of both tables are cleared first. */
void attributeHarmonicEnergy (const SalienceWorkspace& workspace, uint64_t pitchSet, HarmonicBinTable& ownedBins,
                              HarmonicLevelTable& amplitudes) noexcept;

/** Whether a pitch may join (or stay in) a set of other pitches. Reads and fills the workspace's
    plausibility cache, which is valid for the frame the workspace was computed for. */
bool isPitchSetPlausible (SalienceWorkspace& workspace, int pitch, uint64_t otherPitches, bool reattackTest) noexcept;

/** Writes, for every bin, which of the listed pitches has a harmonic in the bin's peak region:
    the pitch, -1 where two harmonics share a region, 0 where none lies. */
void mapHarmonicOwners (const SalienceWorkspace& workspace, const int* pitches, int count,
                        int32_t (&ownerMap)[SalienceWorkspace::numBins]) noexcept;

/** Sum of the pitch's harmonicLevels; with a map, only of the harmonics in unowned bins. */
float unsharedHarmonicLevel (const SalienceWorkspace& workspace, int pitch,
                             const int32_t (*ownerMap)[SalienceWorkspace::numBins]) noexcept;

/** The share of new region energy the pitch adds to the note `interval` semitones below it;
    1 when that note has none. */
float intervalGain (const SalienceWorkspace& workspace, int pitch, int interval) noexcept;

/** Raises model[region] to the regionLevels of every unmasked harmonic of the set's pitches.
    A set of more than six pitches leaves the model unchanged. The caller clears the model. */
void buildPitchSetModel (const SalienceWorkspace& workspace, float (&model)[SalienceWorkspace::maxRegions],
                         uint64_t pitchSet) noexcept;

/** The best assignment of notes to the six guitar strings found so far. */
struct FingeringChoice
{
    static constexpr int numStrings = 6;
    static constexpr int noNote = -1;

    float cost = 3.402823466e38f;
    std::array<int32_t, numStrings> strings { noNote, noNote, noNote, noNote, noNote, noNote };
};

/** Cost of a string assignment (one pitch per string, open strings 40 45 50 55 59 64, -1 for
    none): the sum of squared distances from the open strings, a note below its open string
    counting six semitones further. A cheaper assignment replaces the best. */
float fingeringCost (FingeringChoice& best, const std::array<int32_t, FingeringChoice::numStrings>& strings) noexcept;

/** Orders candidates by salience, highest first. */
bool candidateSalienceGreater (const SalienceCandidate& a, const SalienceCandidate& b) noexcept;

/** The counts of the candidate test's harmonic walk: how many of the pitch's harmonics stand
    above the envelope by more than aboveRatio, how many do not, and the largest level-to-envelope
    ratio seen; the walk stops early once the pitch has clearly passed. */
struct EnvelopeWalk
{
    int above = 0;
    int below = 0;
    float largestRatio = 0.0f;
};

/** The harmonic walk of isPitchCandidate with the given ratio in place of 1.05. */
EnvelopeWalk walkHarmonicsAboveEnvelope (const SalienceWorkspace& workspace, int pitch, float aboveRatio) noexcept;
