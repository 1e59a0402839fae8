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
// after that the table is read-only and operator() reads it from any thread without allocating.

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

    /** True when x lies in the table's range (never for NaN, nor before build()). */
    bool covers (double x) const noexcept { return x >= from && x < to; }

    /** The function's value and slope at x, which covers() must accept. [any thread] */
    [[gnu::always_inline]] Sample operator() (double x) const noexcept
    {
        const double position = (x - from) * perUnit;
        const int index = (int) position;
        const double s = position - (double) index;
        const Piece& p = pieces[(std::size_t) index];
        return { p.c0 + s * (p.c1 + s * (p.c2 + s * p.c3)), (p.c1 + s * (2.0 * p.c2 + 3.0 * s * p.c3)) * perUnit };
    }

private:
    /** One piece, c0 + c1 s + c2 s^2 + c3 s^3 over s in [0, 1). */
    struct Piece
    {
        double c0, c1, c2, c3;
    };

    std::vector<Piece> pieces; // and one more, the function's value and slope at the range's end

    double from = 0, to = 0, perUnit = 0;
};
} // namespace ATK
