#pragma once

// What the circuit stages of the filter library (the triode and transistor stages of the amp, the
// diode clippers of the pedals) share for their per-sample Newton solves: the convergence
// tolerance, small dense linear solves for the Newton step (a general one, and one for the shape
// of the amp stages' node equations, whose coupling-capacitor unknown is eliminated first, with
// its factorisation kept for chord steps that reuse a Jacobian), the first guess of a sample from
// the last three solutions, and a count of the work done.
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

/** The elimination of a 3 x 3 system whose first column's diagonal outweighs the rest of the
    column (the circuit stages' cathode and emitter rows always do: their own conductance to
    ground adds to it), so that partial pivoting keeps the first row in place: written out on
    values in registers, and kept, so that further right-hand sides are solved with the same
    matrix for a third of the cost. */
/** How an elimination without row swaps went. */
enum class Factoring
{
    done,        // ready to solve
    notDominant, // the first column is not dominant: eliminate with pivoting instead
    singular     // a pivot is zero or not finite: the system has no usable solution
};

class DominantFactors3
{
public:
    /** Eliminates a. */
    [[gnu::always_inline]] Factoring factor (const std::array<std::array<double, 3>, 3>& a) noexcept
    {
        a00 = a[0][0];
        a01 = a[0][1];
        a02 = a[0][2];

        if (! (std::abs (a00) >= std::abs (a[1][0]) + std::abs (a[2][0])) || ! (a00 != 0.0) || ! std::isfinite (a00))
            return Factoring::notDominant;

        f1 = a[1][0] / a00;
        f2 = a[2][0] / a00;
        a11 = a[1][1] - f1 * a01;
        a12 = a[1][2] - f1 * a02;
        double a21 = a[2][1] - f2 * a01, a22 = a[2][2] - f2 * a02;
        swapped = std::abs (a21) > std::abs (a11);

        if (swapped)
        {
            std::swap (a11, a21);
            std::swap (a12, a22);
        }

        f = a21 / a11;
        last = a22 - f * a12;
        return a11 != 0.0 && last != 0.0 && std::isfinite (a11) && std::isfinite (last) ? Factoring::done
                                                                                        : Factoring::singular;
    }

    /** Solves for b in place; false when a value met is not finite. */
    [[gnu::always_inline]] bool solve (std::array<double, 3>& b) const noexcept
    {
        double b1 = b[1] - f1 * b[0], b2 = b[2] - f2 * b[0];

        if (swapped)
            std::swap (b1, b2);

        b[2] = (b2 - f * b1) / last;
        b[1] = (b1 - a12 * b[2]) / a11;
        b[0] = (b[0] - a01 * b[1] - a02 * b[2]) / a00;
        return std::isfinite (b[0] + b[1] + b[2]);
    }

private:
    double a00 = 1, a01 = 0, a02 = 0, f1 = 0, f2 = 0, a11 = 1, a12 = 0, f = 0, last = 1;
    bool swapped = false;
};

/** The 3 x 3 case, the circuit stages' inner solve: without row swaps when the first column is
    dominant (DominantFactors3), otherwise by the general elimination. */
template <>
inline bool solveLinearSystem<3> (std::array<std::array<double, 3>, 3>& a, std::array<double, 3>& b) noexcept
{
    DominantFactors3 factors;

    switch (factors.factor (a))
    {
        case Factoring::done:
            return factors.solve (b);
        case Factoring::notDominant:
            return detail::eliminateWithPivoting (a, b);
        case Factoring::singular:
            break;
    }

    return false;
}

/** The elimination of the 4 x 4 system of a circuit stage's node equations when its unknown 1
    (the voltage across an output coupling capacitor) appears only in rows 1 and 2 and row 1 holds
    only unknowns 1 and 2: a[0][1], a[3][1], a[1][0] and a[1][3] are taken as 0. Unknown 1 is
    eliminated first and the other three are solved as a dominant 3 x 3 system, so a solve costs
    about half of a full 4 x 4 elimination, and a kept factorisation solves a further right-hand
    side (a chord step of Newton's method) for a third of that. */
class CoupledFactors
{
public:
    /** Eliminates a; notDominant when its remainder is not a dominant 3 x 3 system
        (solveCoupledSystem then still solves it). */
    [[gnu::always_inline]] Factoring factor (const std::array<std::array<double, 4>, 4>& a) noexcept
    {
        pivot = a[1][1];
        coupling = a[1][2];

        if (! (pivot != 0.0) || ! std::isfinite (pivot))
            return Factoring::singular;

        eliminated = a[2][1] / pivot;
        return remainder.factor (reduced (a));
    }

    /** Solves for b in place; false when a value met is not finite. */
    [[gnu::always_inline]] bool solve (std::array<double, 4>& b) const noexcept
    {
        auto x = reducedRight (b);

        if (! remainder.solve (x))
            return false;

        return finish (x, b);
    }

    /** The 3 x 3 remainder once unknown 1 is eliminated. */
    [[gnu::always_inline]] std::array<std::array<double, 3>, 3>
    reduced (const std::array<std::array<double, 4>, 4>& a) const noexcept
    {
        return { { { a[0][0], a[0][2], a[0][3] },
                   { a[2][0], a[2][2] - eliminated * a[1][2], a[2][3] },
                   { a[3][0], a[3][2], a[3][3] } } };
    }

    /** The right-hand side of the remainder. */
    [[gnu::always_inline]] std::array<double, 3> reducedRight (const std::array<double, 4>& b) const noexcept
    {
        return { b[0], b[2] - eliminated * b[1], b[3] };
    }

    /** Back-substitutes unknown 1 from the remainder's solution x into b. */
    [[gnu::always_inline]] bool finish (const std::array<double, 3>& x, std::array<double, 4>& b) const noexcept
    {
        const double coupled = (b[1] - coupling * x[1]) / pivot;

        if (! std::isfinite (coupled))
            return false;

        b = { x[0], coupled, x[1], x[2] };
        return true;
    }

private:
    double pivot = 1, coupling = 0, eliminated = 0;
    DominantFactors3 remainder;
};

/** Solves a x = b in place for the 4 x 4 system of a circuit stage's node equations, of the shape
    CoupledFactors describes. Same contract as solveLinearSystem. */
[[gnu::always_inline]] inline bool solveCoupledSystem (const std::array<std::array<double, 4>, 4>& a,
                                                       std::array<double, 4>& b) noexcept
{
    CoupledFactors factors;

    switch (factors.factor (a))
    {
        case Factoring::done:
            return factors.solve (b);
        case Factoring::notDominant:
            break;
        case Factoring::singular:
            return false;
    }

    auto reduced = factors.reduced (a);
    auto x = factors.reducedRight (b);
    return detail::eliminateWithPivoting (reduced, x) && factors.finish (x, b);
}

/** The next value of a smooth sequence from its last three: the parabola through them. The
    circuit stages start each sample's solve here, from their last three solutions. */
constexpr double extrapolate (double last, double before, double beforeThat) noexcept
{
    return 3.0 * (last - before) + beforeThat;
}

/** True when every component of a step is below the limit. */
template <size_t N>
bool stepBelow (const std::array<double, N>& step, double limit) noexcept
{
    for (const double s : step)
        if (! (std::abs (s) < limit))
            return false;
    return true;
}

/** True when every component of a step is below the tolerance. */
template <size_t N>
bool stepConverged (const std::array<double, N>& step) noexcept
{
    return stepBelow (step, newtonTolerance);
}
} // namespace ATK
