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
// Threads: the table is filled once while the program starts, before any filter runs; after
// that tableExp() reads it from any thread.

#include <cstdint>

namespace ATK
{
/** Below this exp() is taken as 0: the logarithm of the smallest normal double, 2^-1022. */
constexpr double tableExpMinimumArgument = -708.3964185322641;

/** At or above this exp() is taken as +infinity. */
constexpr double tableExpMaximumArgument = 709.782712893384;

/** exp (x) from the table; see above. */
double tableExp (double x) noexcept;
} // namespace ATK
