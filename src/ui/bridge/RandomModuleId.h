#pragma once

// The fresh random id "Generate" and "Random" build a new reverb or cabinet from: a generator
// seeded with 1, then reseeded from the clock, drawn from until a value above 0 comes.
//
// Any thread.

#include <cstdint>

int64_t makeRandomModuleId();
