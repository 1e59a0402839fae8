#pragma once

// The electric piano's sample table: 33 looped 16-bit mono recordings at 32000 Hz laid end to
// end, eleven key ranges of three velocity layers (group 3k + layer is range k's recording for
// that layer: 0 soft, 1 medium, 2 hard). Ranges 9 and 10 reuse their soft recording for the medium
// layer. The recordings ship compressed inside the plug-in (InstrumentSampleArchive) and are
// decoded once, on first use, into one table that every electric piano shares; the ends of the
// loops of groups 0 to 27 are then blended into their loop starts, once for the program's life.
//
// The layout is also read by the tool that makes the recordings (tools/samples).
//
// getTable(): message thread (it decodes on first use); the table it returns is read-only and may
// be read from any thread afterwards.

#include "instruments/engine/KeyGroup.h"

#include <array>
#include <cstdint>

namespace EPianoSamples
{
constexpr int recordingRate = 32000;
constexpr int tableLength = 422420; // the recordings fill 422,409 entries; the rest stay silent
constexpr int numRanges = 11;
constexpr int numLayers = 3;
constexpr int numGroups = numRanges * numLayers;

/** How far each group's recording sounds from its root key, in cents, measured over its first
    eight harmonics (each harmonic's frequency over its number, weighted by its level). The loops
    hold whole periods, and fitting them so moved each recording's pitch a little (the bass
    range's hard layer by ten cents); a voice takes the offset away from its phase step. */
constexpr std::array<float, numGroups> pitchOffsetCents { {
    1.26f,  -3.74f, -10.28f, // 36
    -8.65f, -0.37f, -6.78f,  // 43
    -0.91f, -1.10f, -2.13f,  // 48
    -0.49f, 2.49f,  1.71f,   // 55
    -1.26f, -0.91f, -0.91f,  // 60
    0.99f,  0.62f,  0.54f,   // 67
    -0.25f, -0.67f, -0.40f,  // 72
    2.11f,  2.13f,  2.06f,   // 79
    1.20f,  1.05f,  1.27f,   // 84
    3.12f,  3.12f,  -4.64f,  // 91
    1.43f,  1.43f,  1.06f,   // 96
} };

/** Groups 0 to 27 get their loop ends blended into their loop starts. */
constexpr int numBlendedGroups = 28;

/** The recordings' entry in the instrument sample archive. */
constexpr const char* archiveEntry = "epiano.flac";

/** Root and high are set on the first group of each range only: the engine reads no other. */
constexpr std::array<KeyGroup, numGroups> keyGroups { {
    { 36, 39, 0, 8476, 4400 },         { 0, 0, 8477, 16248, 4903 },    { 0, 0, 16249, 34565, 6398 },
    { 43, 45, 34566, 41384, 3938 },    { 0, 0, 41385, 45760, 1633 },   { 0, 0, 45761, 65211, 5245 },
    { 48, 51, 65212, 72897, 2937 },    { 0, 0, 72898, 78626, 2203 },   { 0, 0, 78627, 100387, 6368 },
    { 55, 57, 100388, 116297, 10452 }, { 0, 0, 116298, 127661, 5217 }, { 0, 0, 127662, 144113, 3099 },
    { 60, 63, 144114, 152863, 4284 },  { 0, 0, 152864, 173107, 3916 }, { 0, 0, 173108, 192734, 2937 },
    { 67, 69, 192735, 204598, 4732 },  { 0, 0, 204599, 218995, 4733 }, { 0, 0, 218996, 233801, 2285 },
    { 72, 75, 233802, 248011, 4098 },  { 0, 0, 248012, 265287, 4099 }, { 0, 0, 265288, 282255, 3609 },
    { 79, 81, 282256, 293776, 2446 },  { 0, 0, 293777, 312566, 6278 }, { 0, 0, 312567, 330200, 2283 },
    { 84, 87, 330201, 348889, 2689 },  { 0, 0, 348890, 365675, 4370 }, { 0, 0, 365676, 383661, 5225 },
    { 91, 93, 383662, 393372, 2811 },  { 0, 0, 383662, 393372, 2811 }, { 0, 0, 393373, 406045, 4522 },
    { 96, 999, 406046, 414486, 2306 }, { 0, 0, 406046, 414486, 2306 }, { 0, 0, 414487, 422408, 2169 },
} };

/** Blends the end of each of the first numBlendedGroups loops into its loop start: with x from
    1.0 down by 0.02 (single precision) while it stays above 0, table[end - j] becomes the integer
    part of table[end - j] * (1 - x) + table[end - loop - j] * x, for j = 0, 1, ... (51 samples).
    Applied once to the shared table; exposed for the tests. */
void blendLoopEnds (int16_t* table);

/** The shared table of tableLength samples, loops blended. Silent when the recordings cannot be
    decoded (a broken build), so the instrument stays usable. */
const int16_t* getTable();

/** True when getTable() holds the shipped recordings (false for the silent stand-in). */
bool hasRecordings();
} // namespace EPianoSamples
