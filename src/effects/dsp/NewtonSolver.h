#pragma once

// What the circuit stages of the filter library (the triode and transistor stages of the amp, the
// diode clippers of the pedals) share for their per-sample Newton solves: the convergence
// tolerance, a small dense linear solve for the Newton step, and a count of the work done.
//
// Every solve of the library is bounded: a fixed cap of iterations per sample, after which (or
// as soon as a step is not finite) the stage falls back to its previous sample's solution. So no
// input, however large and whether or not it is a number, can make the render thread spin.
//
// Threads: plain functions and values; a stage's statistics are written by the thread that
// processes it and read by whoever owns the stage once processing has stopped (tests and
// benchmarks).

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace ATK
{
/** A Newton solve has converged when every component of its step is smaller than this (volts):
    2^-26. */
constexpr double newtonTolerance = 1.4901161193847656e-8;

/** What a stage's solver did since it was last set up. */
struct SolverStatistics
{
    int64_t samples = 0;    // samples solved
    int64_t iterations = 0; // Newton iterations over all of them
    int64_t fallbacks = 0;  // samples that repeated the previous solution (no convergence)

    double meanIterations() const noexcept { return samples > 0 ? (double) iterations / (double) samples : 0.0; }
};

/** Solves a x = b in place for a small dense system by Gaussian elimination with partial
    pivoting: on return b holds x. False, with b undefined, when the matrix is singular or any
    value met is not finite. */
template <std::size_t N>
bool solveLinearSystem (std::array<std::array<double, N>, N>& a, std::array<double, N>& b) noexcept
{
    for (std::size_t column = 0; column < N; ++column)
    {
        std::size_t pivot = column;
        for (std::size_t row = column + 1; row < N; ++row)
            if (std::abs (a[row][column]) > std::abs (a[pivot][column]))
                pivot = row;

        const double largest = a[pivot][column];

        if (! (largest != 0.0) || ! std::isfinite (largest))
            return false;

        if (pivot != column)
        {
            std::swap (a[pivot], a[column]);
            std::swap (b[pivot], b[column]);
        }

        for (std::size_t row = column + 1; row < N; ++row)
        {
            const double factor = a[row][column] / largest;

            if (factor == 0.0)
                continue;

            for (std::size_t k = column; k < N; ++k)
                a[row][k] -= factor * a[column][k];
            b[row] -= factor * b[column];
        }
    }

    for (std::size_t row = N; row-- > 0;)
    {
        double sum = b[row];
        for (std::size_t k = row + 1; k < N; ++k)
            sum -= a[row][k] * b[k];
        b[row] = sum / a[row][row];

        if (! std::isfinite (b[row]))
            return false;
    }

    return true;
}

/** True when every component of a step is below the tolerance. */
template <size_t N>
bool stepConverged (const std::array<double, N>& step) noexcept
{
    for (const double s : step)
        if (! (std::abs (s) < newtonTolerance))
            return false;
    return true;
}
} // namespace ATK
