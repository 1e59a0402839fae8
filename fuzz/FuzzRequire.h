#pragma once

// What a fuzz target insists on: a condition that must hold for every input. A broken one aborts,
// so libFuzzer keeps the input as a finding.

#include <cstdlib>

inline void require (bool condition)
{
    if (! condition)
        std::abort();
}
