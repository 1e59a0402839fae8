#pragma once

// The small fixed-size vectors the linear filter designs work in: the coefficient vectors of a
// recursive filter (CoefficientVector) and polynomials in ascending powers (Polynomial, entry 0
// the constant term), with the product and the bilinear substitution that maps an analog
// transfer function H(s) to the coefficients of a digital one at a sample rate.
//
// Both hold at most maxFilterOrder + 1 values in place and never allocate, so a design's setup()
// may run on the render thread (a parameter applied at the start of a block). A product that
// would exceed the capacity keeps its lowest terms; no design of the program comes near it.
//
// Threads: plain values; no shared state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace ATK
{
/** The highest order a recursive filter of the library takes. */
constexpr int maxFilterOrder = 8;

/** Up to maxFilterOrder + 1 values with a length, in place. */
template <typename DataType>
class CoefficientVector
{
public:
    static constexpr int capacity = maxFilterOrder + 1;

    CoefficientVector() = default;
    CoefficientVector (std::initializer_list<DataType> values);

    /** Makes the vector `count` zeros (count is clamped to 0 .. capacity). */
    void assignZeros (int count) noexcept;

    int size() const noexcept { return length; }
    DataType operator[] (int index) const noexcept { return values[(size_t) index]; }
    DataType& operator[] (int index) noexcept { return values[(size_t) index]; }
    const DataType* data() const noexcept { return values.data(); }

    /** The sum of all entries (for a polynomial: its value at 1). */
    DataType sum() const noexcept;

private:
    std::array<DataType, capacity> values {};
    int length = 0;
};

/** A polynomial in ascending powers of its variable. */
template <typename DataType>
using Polynomial = CoefficientVector<DataType>;

/** a x b: entry i + j accumulates a[i] x b[j], formed as a scaled by b[0], then for each j >= 1
    a scaled by b[j] added in at offset j. */
template <typename DataType>
Polynomial<DataType> polynomialProduct (const Polynomial<DataType>& a, const Polynomial<DataType>& b) noexcept;

/** Replaces a by a x b. */
template <typename DataType>
void multiplyPolynomial (Polynomial<DataType>& a, const Polynomial<DataType>& b) noexcept;

/** Maps H(s) = (beta[0] + beta[1] s + ... + beta[N] s^N) / (alpha[0] + ... + alpha[N] s^N) to a
    digital filter of order N at samplingRate fs by s = 2 fs (z - 1) / (z + 1): the numerator and
    denominator become sums of beta[k] S^k Z^(N-k) and alpha[k] S^k Z^(N-k) with S = {-2fs, 2fs}
    and Z = {1, 1} (terms with a zero coefficient left out), normalised by the denominator's
    highest entry: coefficientsIn[j] = num[j] / den[N] (N + 1 values), coefficientsOut[j] =
    -den[j] / den[N] (N values). Works in DataType throughout. */
template <typename DataType>
void bilinearSubstitution (const DataType* beta, const DataType* alpha, int order, int samplingRate,
                           CoefficientVector<DataType>& coefficientsIn,
                           CoefficientVector<DataType>& coefficientsOut) noexcept;
} // namespace ATK
