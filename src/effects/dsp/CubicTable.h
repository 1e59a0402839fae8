#pragma once

// A smooth function of one variable stored as a piecewise cubic over a fixed range, for the inner
// loops of the circuit stages: one evaluation costs a multiply-add to find the piece and a cubic
// for the value and its slope, where the function itself may take logarithms and exponentials.
//
// The pieces are cubic Hermite interpolants through the function's values and slopes at equally
// spaced knots, so the table is continuous with a continuous slope, and the slope it reports is
// the exact derivative of the value it reports (a Newton solve over it converges as over the
// function). Between knots h apart its error is at most h^4 max |f''''| / 384.
//
// Threads: build() allocates and runs on the message thread (when the owning stage is made);
// after that the table is read-only and lookUp() reads it from any thread without allocating.

#include <cstddef>
#include <functional>
#include <vector>

namespace ATK
{
class CubicTable
{
public:
    /** A value of the function and its derivative. */
    struct Sample
    {
        double value = 0, slope = 0;
    };

    /** Fills the table from the function over [from, from + pieces / piecesPerUnit). [message thread] */
    void build (double from, int pieces, double piecesPerUnit, const std::function<Sample (double)>& function);

    /** The function's value and slope at x into sample, or false (and sample untouched) when x
        lies outside the table's range (always for NaN, and before build()). [any thread] */
    [[gnu::always_inline]] bool lookUp (double x, Sample& sample) const noexcept
    {
        const double position = (x - from) * perUnit;

        if (! (position >= 0.0 && position < numPieces))
            return false;

        const int index = (int) position;
        const double s = position - (double) index;
        const Piece& p = pieces[(std::size_t) index];
        sample = { p.c0 + s * (p.c1 + s * (p.c2 + s * p.c3)), p.d1 + s * (p.d2 + s * p.d3) };
        return true;
    }

private:
    /** One piece, c0 + c1 s + c2 s^2 + c3 s^3 over s in [0, 1), with its derivative by x,
        d1 + d2 s + d3 s^2 (the derivative by s over the knot spacing). */
    struct Piece
    {
        double c0, c1, c2, c3, d1, d2, d3;
    };

    std::vector<Piece> pieces;

    double from = 0, perUnit = 0, numPieces = 0;
};
} // namespace ATK
