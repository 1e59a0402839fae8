#pragma once

// The piano's sample table: 15 looped 16-bit mono recordings at 22050 Hz laid end to end, one per
// key range. A voice plays a group up to `end`, the last position before its loop jump, and then
// jumps back by `loop`; the sample after `end` is the loop's continuation (the voice interpolates
// towards it). The recordings ship compressed inside the plug-in (InstrumentSampleArchive) and are
// decoded once, on first use, into one table that every piano shares.
//
// The layout is also read by the tool that makes the recordings (tools/samples).
//
// getTable(): message thread (it decodes on first use); the table it returns is read-only and may
// be read from any thread afterwards.

#include "instruments/engine/KeyGroup.h"

#include <array>
#include <cstdint>

namespace PianoSamples
{
constexpr int recordingRate = 22050;
constexpr int tableLength = 586352; // the recordings fill 586,344 entries; the rest stay silent
constexpr int numGroups = 15;

/** The recordings' entry in the instrument sample archive. */
constexpr const char* archiveEntry = "piano.flac";

constexpr std::array<KeyGroup, numGroups> keyGroups { {
    { 36, 37, 0, 36275, 14774 },
    { 40, 41, 36278, 83135, 16268 },
    { 43, 45, 83137, 146756, 33541 },
    { 48, 49, 146758, 204997, 21156 },
    { 52, 53, 204999, 244908, 17191 },
    { 55, 57, 244910, 290978, 23286 },
    { 60, 61, 290980, 342948, 18002 },
    { 64, 65, 342950, 391750, 19746 },
    { 67, 69, 391752, 436915, 22253 },
    { 72, 73, 436917, 468807, 8852 },
    { 76, 77, 468809, 492772, 9693 },
    { 79, 81, 492774, 532293, 10596 },
    { 84, 85, 532295, 560192, 6011 },
    { 88, 89, 560194, 574121, 3414 },
    { 93, 999, 574123, 586343, 2399 },
} };

/** The shared table of tableLength samples. Silent when the recordings cannot be decoded (a
    broken build), so the instrument stays usable. */
const int16_t* getTable();

/** True when getTable() holds the shipped recordings (false for the silent stand-in). */
bool hasRecordings();
} // namespace PianoSamples
