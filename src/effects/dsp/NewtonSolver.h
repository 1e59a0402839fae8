#pragma once

// What the circuit stages of the filter library (the triode and transistor stages of the amp, the
// diode clippers of the pedals) share for their per-sample Newton solves: the convergence
// tolerance, small dense linear solves for the Newton step (a general one, and one for the shape
// of the amp stages' node equations, whose coupling-capacitor unknown is eliminated first), the
// first guess of a sample from the last three solutions, and a count of the work done.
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

namespace detail
{
/** Gaussian elimination with partial pivoting over the rows of a (see solveLinearSystem). */
template <std::size_t N>
bool eliminateWithPivoting (std::array<std::array<double, N>, N>& a, std::array<double, N>& b) noexcept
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
} // namespace detail

/** Solves a x = b in place for a small dense system by Gaussian elimination with partial
    pivoting: on return b holds x. False, with b undefined, when the matrix is singular or any
    value met is not finite. */
template <std::size_t N>
bool solveLinearSystem (std::array<std::array<double, N>, N>& a, std::array<double, N>& b) noexcept
{
    return detail::eliminateWithPivoting (a, b);
}

/** The 3 x 3 case, the circuit stages' inner solve. When the first column's diagonal outweighs
    the rest of the column (the stages' cathode and emitter rows always do: their own conductance
    to ground adds to it), partial pivoting keeps the rows in place and the elimination is written
    out on values in registers; otherwise the general elimination runs. */
template <>
inline bool solveLinearSystem<3> (std::array<std::array<double, 3>, 3>& a, std::array<double, 3>& b) noexcept
{
    const double a00 = a[0][0];

    if (! (std::abs (a00) >= std::abs (a[1][0]) + std::abs (a[2][0])) || ! (a00 != 0.0) || ! std::isfinite (a00))
        return detail::eliminateWithPivoting (a, b);

    const double f1 = a[1][0] / a00, f2 = a[2][0] / a00;
    double a11 = a[1][1] - f1 * a[0][1], a12 = a[1][2] - f1 * a[0][2], b1 = b[1] - f1 * b[0];
    double a21 = a[2][1] - f2 * a[0][1], a22 = a[2][2] - f2 * a[0][2], b2 = b[2] - f2 * b[0];

    if (std::abs (a21) > std::abs (a11))
    {
        std::swap (a11, a21);
        std::swap (a12, a22);
        std::swap (b1, b2);
    }

    const double f = a21 / a11;
    const double last = a22 - f * a12;

    if (! (a11 != 0.0) || ! (last != 0.0) || ! std::isfinite (a11) || ! std::isfinite (last))
        return false;

    b[2] = (b2 - f * b1) / last;
    b[1] = (b1 - a12 * b[2]) / a11;
    b[0] = (b[0] - a[0][1] * b[1] - a[0][2] * b[2]) / a00;
    return std::isfinite (b[0] + b[1] + b[2]);
}

/** Solves a x = b in place for the 4 x 4 system of a circuit stage's node equations when its
    unknown 1 (the voltage across an output coupling capacitor) appears only in rows 1 and 2 and
    row 1 holds only unknowns 1 and 2: a[0][1], a[3][1], a[1][0] and a[1][3] are taken as 0.
    Unknown 1 is eliminated first and the other three are solved with pivoting, so the step costs
    about half of a full 4 x 4 elimination. Same contract as solveLinearSystem. */
inline bool solveCoupledSystem (const std::array<std::array<double, 4>, 4>& a, std::array<double, 4>& b) noexcept
{
    const double pivot = a[1][1];

    if (! (pivot != 0.0) || ! std::isfinite (pivot))
        return false;

    const double factor = a[2][1] / pivot;
    std::array<std::array<double, 3>, 3> reduced { {
        { a[0][0], a[0][2], a[0][3] },
        { a[2][0], a[2][2] - factor * a[1][2], a[2][3] },
        { a[3][0], a[3][2], a[3][3] },
    } };
    std::array<double, 3> x { b[0], b[2] - factor * b[1], b[3] };

    if (! solveLinearSystem (reduced, x))
        return false;

    const double coupled = (b[1] - a[1][2] * x[1]) / pivot;

    if (! std::isfinite (coupled))
        return false;

    b = { x[0], coupled, x[1], x[2] };
    return true;
}

/** The next value of a smooth sequence from its last three: the parabola through them. The
    circuit stages start each sample's solve here, from their last three solutions. */
constexpr double extrapolate (double last, double before, double beforeThat) noexcept
{
    return 3.0 * (last - before) + beforeThat;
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
