#pragma once

// Decodes a sample table of the engine instruments from the instrument sample archive: one
// 16-bit mono recording set of a known rate and length. Decoding takes a few milliseconds and
// allocates, so it runs once per table, on the message thread, when the first instrument that
// plays it is made.

#include <cstdint>
#include <vector>

namespace SampleTableLoader
{
/** The samples of archive entry `entry`: exactly `length` samples, or an empty vector when the
    entry is missing, does not decode, is not mono, not at `rate` or of another length. */
std::vector<int16_t> load (const char* entry, int rate, int length);
} // namespace SampleTableLoader
