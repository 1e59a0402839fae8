#pragma once

// One key group of a sample-playback engine: the stretch of the engine's 16-bit sample table that
// serves a range of keys, and how a voice loops it. Plain data; any thread.

#include <cstdint>

struct KeyGroup
{
    int32_t root = 0; // the key the recording sounds at
    int32_t high = 0; // the highest key the group serves (before the hardness offset)
    int32_t pos = 0;  // the recording's first sample in the table
    int32_t end = 0;  // the recording's last sample (how a voice loops at it is the engine's)
    int32_t loop = 0; // the length of the sustain loop that ends at `end`, in samples
};
