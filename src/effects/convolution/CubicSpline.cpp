#include "effects/convolution/CubicSpline.h"

#include <algorithm>

CubicSpline::CubicSpline (std::vector<double> x, std::vector<double> y)
    : xs (std::move (x)),
      ys (std::move (y))
{
    const size_t n = xs.size();
    const size_t segments = n - 1;
    a.assign (segments, 0.0);
    b.assign (segments, 0.0);
    c.assign (segments, 0.0);

    std::vector<double> h (segments);
    for (size_t k = 0; k < segments; ++k)
        h[k] = xs[k + 1] - xs[k];

    // Second derivatives M at the inner points, from the tridiagonal system
    // h_{k-1} M_{k-1} + 2 (h_{k-1} + h_k) M_k + h_k M_{k+1} = 6 (slope_k - slope_{k-1}), M_0 = M_{n-1} = 0.
    std::vector<double> m (n, 0.0);

    if (n > 2)
    {
        std::vector<double> diagonal (n, 0.0), right (n, 0.0);
        for (size_t k = 1; k + 1 < n; ++k)
        {
            diagonal[k] = 2.0 * (h[k - 1] + h[k]);
            right[k] = 6.0 * ((ys[k + 1] - ys[k]) / h[k] - (ys[k] - ys[k - 1]) / h[k - 1]);
        }

        for (size_t k = 2; k + 1 < n; ++k) // forward elimination
        {
            const double factor = h[k - 1] / diagonal[k - 1];
            diagonal[k] -= factor * h[k - 1];
            right[k] -= factor * right[k - 1];
        }

        for (size_t k = n - 2; k >= 1; --k) // back substitution
        {
            m[k] = (right[k] - (k + 2 < n ? h[k] * m[k + 1] : 0.0)) / diagonal[k];
            if (k == 1)
                break;
        }
    }

    for (size_t k = 0; k < segments; ++k)
    {
        b[k] = m[k] / 2.0;
        a[k] = (m[k + 1] - m[k]) / (6.0 * h[k]);
        c[k] = (ys[k + 1] - ys[k]) / h[k] - h[k] * (2.0 * m[k] + m[k + 1]) / 6.0;
    }
}

double CubicSpline::operator() (double X) const noexcept
{
    if (X < xs.front())
        return ys.front() + c.front() * (X - xs.front());

    // The first abscissa not below X ends the segment (the first segment for X = x_0).
    const auto upper = std::lower_bound (xs.begin() + 1, xs.end() - 1, X);
    const size_t k = (size_t) (upper - xs.begin()) - 1;
    const double h = X - xs[k];
    return ys[k] + h * (c[k] + h * (b[k] + h * a[k]));
}
