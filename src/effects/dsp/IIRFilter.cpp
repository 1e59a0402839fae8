#include "effects/dsp/IIRFilter.h"

#include <cmath>

namespace ATK
{
namespace
{
/** The history window: xs[k] = x[n - N + k], ys[k] = y[n - M + k]. */
struct Window
{
    std::array<double, maxFilterOrder> xs {};
    std::array<double, maxFilterOrder> ys {};
};

/** Loads the history before the block; all of it silence when any of it is not finite. */
template <typename DataType>
Window loadHistory (const DataType* x, int inOrder, const DataType* y, int outOrder,
                    const RecursionState& state) noexcept
{
    Window window;
    bool finite = true;

    for (int k = 0; k < inOrder; ++k)
    {
        window.xs[(size_t) k] = (double) x[k - inOrder];
        finite = finite && std::isfinite (window.xs[(size_t) k]);
    }

    for (int k = 0; k < outOrder; ++k)
    {
        window.ys[(size_t) k] = state.valid ? state.outputs[(size_t) k] : (double) y[k - outOrder];
        finite = finite && std::isfinite (window.ys[(size_t) k]);
    }

    if (! finite)
        window = {};

    return window;
}

/** The recursion at compile-time orders: the window lives in registers. */
template <typename DataType, int N, int M>
void runFixed (const double* in, const double* out, Window& window, const DataType* x, DataType* y,
               int64_t size) noexcept
{
    double xs[N > 0 ? N : 1], ys[M > 0 ? M : 1];

    for (int k = 0; k < N; ++k)
        xs[k] = window.xs[(size_t) k];
    for (int k = 0; k < M; ++k)
        ys[k] = window.ys[(size_t) k];

    for (int64_t n = 0; n < size; ++n)
    {
        const double input = (double) x[n];
        double acc = in[N] * input;

        for (int k = 0; k < N; ++k)
            acc += in[k] * xs[k];
        for (int k = 0; k < M; ++k)
            acc += out[k] * ys[k];

        for (int k = 0; k + 1 < N; ++k)
            xs[k] = xs[k + 1];
        for (int k = 0; k + 1 < M; ++k)
            ys[k] = ys[k + 1];
        if constexpr (N > 0)
            xs[N - 1] = input;
        if constexpr (M > 0)
            ys[M - 1] = acc;

        y[n] = (DataType) acc;
    }

    for (int k = 0; k < M; ++k)
        window.ys[(size_t) k] = ys[k];
}

/** Any order up to maxFilterOrder. */
template <typename DataType>
void runGeneric (const double* in, int inOrder, const double* out, int outOrder, Window& window, const DataType* x,
                 DataType* y, int64_t size) noexcept
{
    auto& xs = window.xs;
    auto& ys = window.ys;

    for (int64_t n = 0; n < size; ++n)
    {
        const double input = (double) x[n];
        double acc = in[inOrder] * input;

        for (int k = 0; k < inOrder; ++k)
            acc += in[k] * xs[(size_t) k];
        for (int k = 0; k < outOrder; ++k)
            acc += out[k] * ys[(size_t) k];

        for (int k = 0; k + 1 < inOrder; ++k)
            xs[(size_t) k] = xs[(size_t) k + 1];
        for (int k = 0; k + 1 < outOrder; ++k)
            ys[(size_t) k] = ys[(size_t) k + 1];
        if (inOrder > 0)
            xs[(size_t) inOrder - 1] = input;
        if (outOrder > 0)
            ys[(size_t) outOrder - 1] = acc;

        y[n] = (DataType) acc;
    }
}
} // namespace

template <typename DataType>
void runRecursion (const double* coefficientsIn, int inOrder, const double* coefficientsOut, int outOrder,
                   const DataType* x, DataType* y, int64_t size, RecursionState& state) noexcept
{
    if (size <= 0 || inOrder < 0 || inOrder > maxFilterOrder || outOrder < 0 || outOrder > maxFilterOrder)
        return;

    auto window = loadHistory (x, inOrder, y, outOrder, state);

    if (inOrder == 2 && outOrder == 2)
        runFixed<DataType, 2, 2> (coefficientsIn, coefficientsOut, window, x, y, size);
    else if (inOrder == 3 && outOrder == 3)
        runFixed<DataType, 3, 3> (coefficientsIn, coefficientsOut, window, x, y, size);
    else if (inOrder == 1 && outOrder == 1)
        runFixed<DataType, 1, 1> (coefficientsIn, coefficientsOut, window, x, y, size);
    else
        runGeneric (coefficientsIn, inOrder, coefficientsOut, outOrder, window, x, y, size);

    state.outputs = window.ys;
    state.valid = true;
}

template void runRecursion (const double*, int, const double*, int, const float*, float*, int64_t,
                            RecursionState&) noexcept;
template void runRecursion (const double*, int, const double*, int, const double*, double*, int64_t,
                            RecursionState&) noexcept;
} // namespace ATK
