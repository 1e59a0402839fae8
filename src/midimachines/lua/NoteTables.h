#pragma once

// How a note looks to a script: the note table OnFrame receives for each of the machine's notes.
// Keys: "channel", "pitch" (the MIDI key), "f0" (Hz of the newest fractional pitch), "bend"
// (semitones above the key), "velocity" (the newest level rounded, 1 to 127), "frames" (age),
// "duration" and "time" (age times the frame duration, ms), "loudness", "brightness" and
// "harmonics" (the table's own harmonics table: levels of harmonics 1 to 11 in dB, at least -100,
// with a small random jitter of up to +0.41 dB from call to call).
//
// Threads: inside a protected call, under the script lock. Sets keys without metamethods, and
// allocates nothing in the interpreter once the tables hold their keys.

#include "model/TrackedNote.h"

#include <juce_core/juce_core.h>

struct lua_State;

namespace NoteTables
{
/** Fills the note table at stack index `table`, whose harmonics table is at `harmonics`. */
void fill (lua_State* L, int table, int harmonics, const TrackedNote& note, float frameDurationMs,
           juce::Random& random);

/** The frequency in Hz a script is given for a (fractional) MIDI pitch, as "f0" says. */
double frequencyOfPitch (double pitch) noexcept;

/** table[key] = value, without metamethods. */
void setNumber (lua_State* L, int table, const char* key, double value);

/** The level of one harmonic as the harmonics table holds it, from its amplitude and a jitter
    value in [0, 1). */
double harmonicLevel (float amplitude, float jitter) noexcept;
} // namespace NoteTables
