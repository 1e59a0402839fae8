#include "effects/dsp/IIRFilter.h"

#include <algorithm>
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

/** Samples whose feed-forward sums are gathered at a time, on the stack (4 KiB): a host block of
    512 samples is one piece. */
constexpr int64_t pieceSamples = 512;

/** The feed-forward sums of one piece of the block: w[n] = in[N] x[n] + in[0] x[n-N] + ... +
    in[N-1] x[n-1], in that order, for n = 0 .. count-1 (xs holds x[-N .. -1] of the piece and
    then the piece's last N inputs). Apart from the first N samples the sums do not depend on
    each other, so the compiler runs them several samples at a time. */
template <typename DataType, int N>
void feedForward (const double (&in)[N + 1], std::array<double, maxFilterOrder>& xs, const DataType* x, double* w,
                  int64_t count) noexcept
{
    const int64_t head = std::min<int64_t> (N, count);

    for (int64_t n = 0; n < head; ++n)
    {
        double acc = in[N] * (double) x[n];

        for (int k = 0; k < N; ++k)
        {
            const int64_t i = n - N + k;
            acc += in[k] * (i < 0 ? xs[(size_t) (i + N)] : (double) x[i]);
        }

        w[n] = acc;
    }

    for (int64_t n = head; n < count; ++n)
    {
        double acc = in[N] * (double) x[n];

        for (int k = 0; k < N; ++k)
            acc += in[k] * (double) x[n - N + k];

        w[n] = acc;
    }

    // The next piece's history: ascending, each entry reads one at or after it.
    for (int k = 0; k < N; ++k)
    {
        const int64_t i = count - N + k;
        xs[(size_t) k] = i < 0 ? xs[(size_t) (i + N)] : (double) x[i];
    }
}

/** The recursion over one piece, in place: w[n] becomes y[n] = w[n] + out[0] y[n-M] + ... +
    out[M-1] y[n-1], summed in that order, with ys holding y[-M .. -1] before and the piece's last
    M outputs after. */
template <int M>
void feedBack (const double (&out)[M], std::array<double, maxFilterOrder>& ys, double* w, int64_t count) noexcept
{
    if constexpr (M == 1)
    {
        const double a0 = out[0];
        double y1 = ys[0];

        for (int64_t n = 0; n < count; ++n)
        {
            y1 = w[n] + a0 * y1;
            w[n] = y1;
        }

        ys[0] = y1;
    }
    else if constexpr (M == 2)
    {
        // Written out over whole turns of the two registers: each output replaces the older one,
        // so no register is moved between samples.
        const double a0 = out[0], a1 = out[1];
        double y2 = ys[0], y1 = ys[1];
        int64_t n = 0;

        for (; n + 4 <= count; n += 4)
        {
            w[n] = y2 = w[n] + a0 * y2 + a1 * y1;
            w[n + 1] = y1 = w[n + 1] + a0 * y1 + a1 * y2;
            w[n + 2] = y2 = w[n + 2] + a0 * y2 + a1 * y1;
            w[n + 3] = y1 = w[n + 3] + a0 * y1 + a1 * y2;
        }

        for (; n < count; ++n)
        {
            const double acc = w[n] + a0 * y2 + a1 * y1;
            y2 = y1;
            y1 = acc;
            w[n] = acc;
        }

        ys[0] = y2;
        ys[1] = y1;
    }
    else
    {
        static_assert (M == 3, "the written-out recursions are of orders 1 to 3");
        const double a0 = out[0], a1 = out[1], a2 = out[2];
        double y3 = ys[0], y2 = ys[1], y1 = ys[2];
        int64_t n = 0;

        for (; n + 3 <= count; n += 3) // a whole turn of the three registers, as above
        {
            w[n] = y3 = w[n] + a0 * y3 + a1 * y2 + a2 * y1;
            w[n + 1] = y2 = w[n + 1] + a0 * y2 + a1 * y1 + a2 * y3;
            w[n + 2] = y1 = w[n + 2] + a0 * y1 + a1 * y3 + a2 * y2;
        }

        for (; n < count; ++n)
        {
            const double acc = w[n] + a0 * y3 + a1 * y2 + a2 * y1;
            y3 = y2;
            y2 = y1;
            y1 = acc;
            w[n] = acc;
        }

        ys[0] = y3;
        ys[1] = y2;
        ys[2] = y1;
    }
}

/** The recursion at compile-time orders (N = M = Order), a piece at a time: first the piece's
    feed-forward sums, then the feedback over them. The sums are those of the one-pass form in the
    same order, so the result is the same to the bit. The input is read for a piece before any
    of its outputs is written, so input and output may be the same memory. */
template <typename DataType, int Order>
void runFixed (const double* coefficientsIn, const double* coefficientsOut, Window& window, const DataType* x,
               DataType* y, int64_t size) noexcept
{
    // Copied once, so the loops keep them in registers: no store to y can change them.
    double in[Order + 1], out[Order];
    std::copy (coefficientsIn, coefficientsIn + Order + 1, in);
    std::copy (coefficientsOut, coefficientsOut + Order, out);

    double w[pieceSamples];

    for (int64_t start = 0; start < size; start += pieceSamples)
    {
        const int64_t count = std::min (pieceSamples, size - start);
        feedForward<DataType, Order> (in, window.xs, x + start, w, count);
        feedBack<Order> (out, window.ys, w, count);

        // Rounded to the sample type apart from the recursion, several samples at a time.
        DataType* piece = y + start;
        for (int64_t n = 0; n < count; ++n)
            piece[n] = (DataType) w[n];
    }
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
        runFixed<DataType, 2> (coefficientsIn, coefficientsOut, window, x, y, size);
    else if (inOrder == 3 && outOrder == 3)
        runFixed<DataType, 3> (coefficientsIn, coefficientsOut, window, x, y, size);
    else if (inOrder == 1 && outOrder == 1)
        runFixed<DataType, 1> (coefficientsIn, coefficientsOut, window, x, y, size);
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
