/*
 * Samples the function at equally spaced knots and turns each neighbouring pair into one cubic,
 * storing its derivative's coefficients ready for lookUp().
 */
#include "effects/dsp/CubicTable.h"

namespace ATK
{
void CubicTable::build (double newFrom, int newNumPieces, double piecesPerUnit,
                        const std::function<Sample (double)>& function)
{
    const double step = 1.0 / piecesPerUnit;
    pieces.clear();
    pieces.reserve ((std::size_t) newNumPieces);

    auto left = function (newFrom);

    for (int i = 0; i < newNumPieces; ++i)
    {
        const auto right = function (newFrom + (double) (i + 1) * step);
        const double rise = right.value - left.value;
        const double leftSlope = left.slope * step, rightSlope = right.slope * step;

        // Chosen so the cubic meets the right knot's value and slope at s = 1: x^2 from 0 to 1 in
        // one step has rise 1 and slopes 0 and 2, giving c2 = 1, c3 = 0.
        const double c2 = 3.0 * rise - 2.0 * leftSlope - rightSlope, c3 = leftSlope + rightSlope - 2.0 * rise;
        pieces.push_back (
            { left.value, leftSlope, c2, c3, left.slope, 2.0 * c2 * piecesPerUnit, 3.0 * c3 * piecesPerUnit });
        left = right;
    }

    from = newFrom;
    numPieces = (double) newNumPieces;
    perUnit = piecesPerUnit;
}
} // namespace ATK
