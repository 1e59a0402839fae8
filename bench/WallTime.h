#pragma once

// Wall-clock time of a benchmark's body, for the benchmarks whose cost is not all on the calling
// thread (work handed to other threads, waits) or that time only a part of each iteration.

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench
{
/** Runs the body once per iteration of the state; the nanoseconds all runs took together. */
template <typename Body>
double wallNanoseconds (benchmark::State& state, Body&& body)
{
    double elapsed = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        body();
        elapsed += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
    }

    return elapsed;
}
} // namespace bench
