/*
 * Provides the arithmetic that turns an analog transfer function into recursive filter weights.
 * bilinearSubstitution() builds one product of linear factors per power of s through
 * multiplyPolynomial(), sums the products with the analog coefficients as weights, and divides by
 * the leading denominator entry. Lengths are clamped to the fixed capacity throughout, so the
 * loops check the length of the result as well as those of the operands.
 */
#include "effects/dsp/Polynomial.h"

#include <algorithm>

namespace ATK
{
template <typename DataType>
CoefficientVector<DataType>::CoefficientVector (std::initializer_list<DataType> initial)
{
    // Values beyond the capacity are dropped; entries after a shorter list stay zero from the
    // member initialiser.
    length = std::min ((int) initial.size(), capacity);
    std::copy (initial.begin(), initial.begin() + length, values.begin());
}

template <typename DataType>
void CoefficientVector<DataType>::assignZeros (int count) noexcept
{
    length = std::clamp (count, 0, capacity);
    // Clears the whole array, not just the first count entries, so no old value survives behind
    // the length.
    values.fill (DataType {});
}

template <typename DataType>
DataType CoefficientVector<DataType>::sum() const noexcept
{
    DataType total {};
    for (int i = 0; i < length; ++i)
        total += values[(size_t) i];
    return total;
}

//==============================================================================
template <typename DataType>
Polynomial<DataType> polynomialProduct (const Polynomial<DataType>& a, const Polynomial<DataType>& b) noexcept
{
    Polynomial<DataType> result;

    // An empty factor gives an empty result; without this test b[0] would be read as a coefficient
    // and the length could come out wrong.
    if (a.size() == 0 || b.size() == 0)
        return result;

    // The length may be clamped below the full degree, hence the checks against result.size()
    // below. For {1, 1} x {1, 1} the first loop gives {1, 1, 0} and the second adds at offset 1 to
    // reach {1, 2, 1}.
    result.assignZeros (a.size() + b.size() - 1);

    for (int i = 0; i < a.size() && i < result.size(); ++i)
        result[i] = a[i] * b[0];

    for (int j = 1; j < b.size(); ++j)
        for (int i = 0; i < a.size() && i + j < result.size(); ++i)
            result[i + j] += a[i] * b[j];

    return result;
}

template <typename DataType>
void multiplyPolynomial (Polynomial<DataType>& a, const Polynomial<DataType>& b) noexcept
{
    // The product is built in a separate object, so a may also be passed as b.
    a = polynomialProduct (a, b);
}

template <typename DataType>
void bilinearSubstitution (const DataType* beta, const DataType* alpha, int order, int samplingRate,
                           CoefficientVector<DataType>& coefficientsIn,
                           CoefficientVector<DataType>& coefficientsOut) noexcept
{
    // Both input arrays must hold order + 1 values, as index k runs up to order.
    order = std::clamp (order, 0, maxFilterOrder);
    coefficientsIn.assignZeros (order + 1);
    coefficientsOut.assignZeros (order);

    const auto twiceRate = (DataType) (2 * samplingRate);
    const Polynomial<DataType> s { -twiceRate, twiceRate };
    const Polynomial<DataType> z { 1, 1 };

    Polynomial<DataType> numerator, denominator;
    numerator.assignZeros (order + 1);
    denominator.assignZeros (order + 1);

    for (int k = 0; k <= order; ++k)
    {
        if (beta[k] == DataType {} && alpha[k] == DataType {})
            continue;

        // S^k Z^(N - k)
        Polynomial<DataType> term { 1 };
        // k factors of S and order - k of Z always give degree order, so each term fills order + 1
        // entries and the terms can be added entry by entry.
        for (int i = 0; i < k; ++i)
            multiplyPolynomial (term, s);
        for (int i = k; i < order; ++i)
            multiplyPolynomial (term, z);

        for (int j = 0; j <= order; ++j)
        {
            if (beta[k] != DataType {})
                numerator[j] += beta[k] * term[j];
            if (alpha[k] != DataType {})
                denominator[j] += alpha[k] * term[j];
        }
    }

    // This is the weight of the newest output, the sum of alpha[k] (2 fs)^k; it must not be zero.
    const DataType highest = denominator[order];

    for (int j = 0; j <= order; ++j)
        coefficientsIn[j] = numerator[j] / highest;

    // The sign flips because the past outputs move to the other side of the equation. For H = 1 /
    // (1 + s) at rate 1, the denominator is {-1, 3}, giving inputs {1/3, 1/3} and output weight
    // 1/3.
    for (int j = 0; j < order; ++j)
        coefficientsOut[j] = -denominator[j] / highest;
}

template class CoefficientVector<float>;
// The tone designs work on double vectors even when their sample type is float.
template class CoefficientVector<double>;
template Polynomial<float> polynomialProduct (const Polynomial<float>&, const Polynomial<float>&) noexcept;
template Polynomial<double> polynomialProduct (const Polynomial<double>&, const Polynomial<double>&) noexcept;
template void multiplyPolynomial (Polynomial<float>&, const Polynomial<float>&) noexcept;
template void multiplyPolynomial (Polynomial<double>&, const Polynomial<double>&) noexcept;
template void bilinearSubstitution (const float*, const float*, int, int, CoefficientVector<float>&,
                                    CoefficientVector<float>&) noexcept;
template void bilinearSubstitution (const double*, const double*, int, int, CoefficientVector<double>&,
                                    CoefficientVector<double>&) noexcept;
} // namespace ATK
