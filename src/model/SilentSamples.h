#pragma once

// Whether a run of samples is silence, as the render thread asks block after block. Both checks
// go a stretch at a time with no branch per sample, which the compiler turns into comparisons of
// several samples per instruction, and the first stretch that holds sound ends the search.
//
// Threads: any.

#include <cstddef>

namespace SilentSamples
{
/** Whether every sample compares equal to zero: a negative zero does, a NaN does not, and under
    the render thread's flushing of denormals a denormal does, as it counts as zero in the
    arithmetic. */
bool allZero (const float* samples, std::size_t count) noexcept;

/** Whether every sample is a positive zero, bit for bit: the digital silence a host passes while
    nothing plays. */
bool allPositiveZero (const float* samples, std::size_t count) noexcept;

/** Whether the first `count` samples of every channel are positive zeros. */
bool allPositiveZero (const float* const* channels, int numChannels, std::size_t count) noexcept;
} // namespace SilentSamples
