#include "effects/dsp/CubicTable.h"

namespace ATK
{
void CubicTable::build (double newFrom, int numPieces, double piecesPerUnit,
                        const std::function<Sample (double)>& function)
{
    const double step = 1.0 / piecesPerUnit;
    pieces.clear();
    pieces.reserve ((std::size_t) numPieces + 1);

    auto left = function (newFrom);

    for (int i = 0; i < numPieces; ++i)
    {
        const auto right = function (newFrom + (double) (i + 1) * step);
        const double rise = right.value - left.value;
        const double leftSlope = left.slope * step, rightSlope = right.slope * step;

        pieces.push_back (
            { left.value, leftSlope, 3.0 * rise - 2.0 * leftSlope - rightSlope, leftSlope + rightSlope - 2.0 * rise });
        left = right;
    }

    // The range's end, for an x just below it whose position rounds up to it.
    pieces.push_back ({ left.value, left.slope * step, 0.0, 0.0 });

    from = newFrom;
    to = newFrom + (double) numPieces * step;
    perUnit = piecesPerUnit;
}
} // namespace ATK
