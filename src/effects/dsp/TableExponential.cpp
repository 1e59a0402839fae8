#include "effects/dsp/TableExponential.h"

#include <array>
#include <cmath>
#include <cstring>

namespace ATK
{
namespace
{
constexpr int tableBits = 11;
constexpr int tableSize = 1 << tableBits; // 2048
constexpr int64_t tableMask = tableSize - 1;
constexpr uint64_t mantissaMask = (uint64_t (1) << 52) - 1;
constexpr int64_t exponentBias = 1023;
constexpr int64_t maxExponentField = 2046; // 2047 means infinity

constexpr double stepsPerUnit = 2954.639443740597;     // 2048 / ln 2
constexpr double unitsPerStep = 0.0003384507717577858; // ln 2 / 2048
constexpr double roundingShift = 6755399441055744.0;   // 3 x 2^51: the sum's low bits are the rounded value
constexpr double cubicThree = 3.0000000027955394;      // the cubic's coefficients, fitted to exp (-r)
constexpr double cubicSixth = 0.16666666685227835;     // over |r| <= ln 2 / 4096

using MantissaTable = std::array<uint64_t, tableSize>;

MantissaTable makeTable()
{
    MantissaTable table {};

    for (int i = 0; i < tableSize; ++i)
    {
        const double value = std::exp2 ((double) i / (double) tableSize);
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        table[(size_t) i] = bits & mantissaMask;
    }

    return table;
}

// Filled while the program starts, before any filter runs.
const MantissaTable mantissas = makeTable();

double fromBits (uint64_t bits) noexcept
{
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace

double tableExp (double x) noexcept
{
    if (! (x > tableExpMinimumArgument))
        return std::isnan (x) ? x : 0.0;

    if (x >= tableExpMaximumArgument)
        return HUGE_VAL;

    const double shifted = x * stepsPerUnit + roundingShift;
    uint64_t shiftedBits;
    std::memcpy (&shiftedBits, &shifted, sizeof (shiftedBits));

    // The low 32 bits of the sum hold n in two's complement (|n| < 2^22 here).
    const auto n = (int64_t) (int32_t) (uint32_t) shiftedBits;
    const double r = (double) n * unitsPerStep - x;

    const int64_t exponent = (n >> tableBits) + exponentBias;
    const double cubic = 1.0 - r + r * r * (cubicThree - r) * cubicSixth;

    // Within half a step below the top, n rounds up to 2^1024, whose exponent field does not
    // exist: that power is assembled halved and doubled after the (shrinking) cubic.
    if (exponent > maxExponentField)
        return fromBits (((uint64_t) maxExponentField << 52) | mantissas[(size_t) (n & tableMask)]) * cubic * 2.0;

    return fromBits (((uint64_t) exponent << 52) | mantissas[(size_t) (n & tableMask)]) * cubic;
}
} // namespace ATK
