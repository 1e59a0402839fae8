#pragma once

// A natural cubic spline (second derivative 0 at both ends) through points with strictly
// increasing abscissae, as the reverb synthesis shapes its envelope with. On segment k it is
// y_k + c_k h + b_k h^2 + a_k h^3 with h = X - x_k; below the first point it continues along the
// first segment's tangent, above the last along the last segment's cubic.
//
// Threads: any; a spline is built and read by one thread.

#include <vector>

class CubicSpline
{
public:
    /** Fits the spline. x must be strictly increasing and as long as y, with at least 2 points. */
    CubicSpline (std::vector<double> x, std::vector<double> y);

    /** The value at X: the segment k with x_k < X <= x_{k+1} (the first for X = x_0). */
    double operator() (double X) const noexcept;

private:
    std::vector<double> xs, ys, a, b, c;
};
