#pragma once

// The note tracker: once per analysis frame a recogniser hands trackNotes() the pitches it judges
// to be sounding, and the tracker updates the notes of the player's recognition frame in place.
// A pitch that goes on keeps its note and has its fractional pitch refined (from the salience
// workspace's band fundamentals and, for a lone note, from a period search on the analyser's
// newest samples); a pitch that is gone ends its note; new and re-attacked pitches start notes.
// With pitch bends on, a single note follows glides until a jump of more than 1.67 semitones
// starts a new note. New notes are given strings, and every note gets its harmonic amplitudes,
// level, loudness and brightness from the recogniser's per-pitch harmonic profile. The loudness is
// the level as a figure from 0 to 1 that follows it without a ceiling: level / (level + 127), 0
// for silence, 0.5 at the top of the velocity scale, nearer 1 the louder the note.
//
// The tracker keeps no state between calls: all continuity lives in the frame and its notes.
// Runs on the render thread inside the recogniser's process(); it never allocates as long as the
// frame's note list keeps its reserved room for 32 notes.
//
// Pitches: played pitches are MIDI pitches of the instrument; the workspace is indexed by
// analysis pitches, the played pitch plus the caller's pitch offset (12 for the bass, 0 for the
// guitar). Every index into the workspace's pitch tables or the profile is kept within 0..91.

#include "analysis/PitchCandidateTests.h"
#include "analysis/SalienceWorkspace.h"
#include "model/TarvexFrame.h"
#include "recognition/GuitarSpectrumProcessor.h"

#include <cstdint>
#include <vector>

/** Per played MIDI pitch 0..91: frames since the recogniser started or re-attacked the pitch,
    0 when it is not sounding. */
using PitchAges = uint8_t[SalienceWorkspace::numPitches];

/** Fractional MIDI pitch and frequency: f = 6.875 * 2^((p + 3) / 12), p = 12 log2 (f / 6.875) - 3,
    the logarithm taken as ln / 0.69314718055995. */
double pitchToHz (double pitch) noexcept;
double hzToPitch (double frequencyHz) noexcept;

/** A peak of the workspace's band fundamentals near a pitch. */
struct HarmonicPeak
{
    float pitch = 0.0f; // fractional played pitch of the peak; 0 when none was found
    float level = 0.0f; // band salience of the chosen band
};

/** Looks for the band fundamental of analysis pitch round(pitch) + pitchOffset, or of its
    neighbours, that lies within a relative frequency tolerance of the pitch: the rounded pitch's
    band when it qualifies, replaced by a neighbour that qualifies with a strictly higher band
    salience. {0, 0} when no band qualifies; {-pitchOffset, level} when the chosen band has a
    fundamental below 1 Hz. */
HarmonicPeak findHarmonicPeak (const SalienceWorkspace& workspace, int pitchOffset, float pitch,
                               float tolerance) noexcept;

/** Refines a fractional pitch from the period of the newest samples (the last of `numSamples`
    is the newest): the lag near a whole number of periods spanning half the buffer whose
    difference to the newest 512 samples is smallest. Returns 0 when the refined frequency is
    below 1 Hz, and the given pitch unchanged when no whole period fits into half the buffer,
    when no lag differs by less than 100000, or when the input cannot be searched. */
float findPeriodPitch (const float* samples, int numSamples, float pitch, int sampleRate) noexcept;

/** Puts the distinct pitches of the notes on the six guitar strings (open 40 45 50 55 59 64),
    lowest pitch on the lowest chosen string, at the least fingering cost; the first placement in
    descending order of string tuples wins among equal costs. With six or more pitches the lowest
    six go on strings 0..5. Notes whose pitch is placed get the string's index. */
void assignStrings (std::vector<TrackedNote>& notes) noexcept;

/** How a recogniser's notes are tracked: its pitch numbering, its pitch-bend settings and the
    analyser whose newest samples the period search reads. */
struct NoteTrackingSpec
{
    int pitchOffset;                             // analysis pitch minus played pitch
    bool bendsOn;                                // pitch bends on: a lone note follows glides
    int bendRange;                               // semitones; counts only while bends are on
    int sampleRate;                              // Hz, for the period search
    const GuitarSpectrumProcessor& periodSource; // its analyser's sample buffer feeds the period search
};

/** One analysis frame as the tracker reads it. */
struct NoteTrackingInput
{
    uint64_t pitchSet;                  // sounding played pitches, bit i = pitch 28 + i
    const PitchAges& ages;              // per played pitch, the recogniser's frames since it (re)started
    const SalienceWorkspace& workspace; // the frame's salience workspace (analysis pitches)
    const HarmonicLevelTable& profile;  // per analysis pitch, modelled amplitudes of harmonics 1..11
    double binHz;                       // bin width in Hz of the spectrum the workspace was computed from
};

/** Updates the frame's notes for one analysis frame. */
void trackNotes (TarvexFrame& frame, const NoteTrackingInput& input, const NoteTrackingSpec& spec);
