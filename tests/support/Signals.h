#pragma once

// Test signals shared by the analysis tests.

#include "analysis/AlignedBuffer.h"

#include <random>

namespace fixtures
{
/** Uniform noise in [-1, 1), repeatable for a seed. */
inline AlignedBuffer randomSignal (int size, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    AlignedBuffer signal (size);
    for (auto& x : signal)
        x = distribution (generator);
    return signal;
}
} // namespace fixtures
