#pragma once

// A table-driven exponential for the triode model's inner loop, exact to about 1e-13 relative
// over the whole double range and several times cheaper than the library's exp().
//
// For an argument x: n = x 2048 / ln 2 rounded to the nearest integer (by adding 3 x 2^51 and
// reading the low bits of the sum), r = n ln 2 / 2048 - x, and
//
//     exp (x) = 2^(n / 2048) x exp (-r) ~ 2^(n / 2048) x (1 - r + r^2 (3 - r) / 6)
//
// where 2^(n / 2048) is assembled directly as a double: exponent field (n >> 11) + 1023, mantissa
// entry n & 2047 of a table of the 52 mantissa bits of 2^(i / 2048). |r| <= ln 2 / 4096, so the
// cubic's error is below 1e-16. Arguments at or below the logarithm of the smallest normal
// double give 0, at or above the logarithm of the largest double +infinity; NaN gives NaN.
//
// The function is inline: the circuit stages call it several times per Newton iteration.
//
// Threads: the table is filled once while the program starts, before any filter runs; after
// that tableExp() reads it from any thread.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ATK
{
/** Below this exp() is taken as 0: the logarithm of the smallest normal double, 2^-1022. */
constexpr double tableExpMinimumArgument = -708.3964185322641;

/** At or above this exp() is taken as +infinity. */
constexpr double tableExpMaximumArgument = 709.782712893384;

namespace tableexp
{
constexpr int tableBits = 11;
constexpr int tableSize = 1 << tableBits; // 2048
constexpr int64_t tableMask = tableSize - 1;
constexpr int64_t exponentBias = 1023;
constexpr int64_t maxExponentField = 2046; // 2047 means infinity

constexpr double stepsPerUnit = 2954.639443740597;     // 2048 / ln 2
constexpr double unitsPerStep = 0.0003384507717577858; // ln 2 / 2048
constexpr double roundingShift = 6755399441055744.0;   // 3 x 2^51: the sum's low bits are the rounded value
constexpr double cubicThree = 3.0000000027955394;      // the cubic's coefficients, fitted to exp (-r)
constexpr double cubicSixth = 0.16666666685227835;     // over |r| <= ln 2 / 4096

/** Entry i: the 52 mantissa bits of 2^(i / 2048). Filled while the program starts. */
extern const std::array<uint64_t, tableSize> mantissas;

inline double fromBits (uint64_t bits) noexcept
{
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace tableexp

/** exp (x) from the table; see above. */
inline double tableExp (double x) noexcept
{
    using namespace tableexp;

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
