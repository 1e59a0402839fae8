/*
 * Turns a window kind and length into a table, one point at a time. createWindow() hands the
 * Kaiser kind to createKaiserWindow(), settles the all-zero kinds and the one-point case itself,
 * and lets windowValue() evaluate every other kind. The order matters: the formulas divide by
 * length - 1, so a length of 1 has to be dealt with before they run.
 */
#include "analysis/WindowFunctions.h"

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Kaiser beta of WindowKind::kaiser. */
constexpr double kaiserBeta = 3.0;

/** The divisor of the flat-top window: 4.6 as a float. */
constexpr double flatTopDivisor = (double) 4.6f;

/** I0 (sqrt (y)) by its power series: terms are added until the next one is no greater than
    1e-6 times the sum. */
double besselI0OfSquareRoot (double y)
{
    // Each term comes from the one before by the factor y / (4 k k), so no factorials are needed.
    // For y = 4 the terms are 1, 1, 0.25, 0.0278 and so on, and the sum nears 2.2796. For y = 0
    // the second term is 0 and the result is exactly 1.
    double term = 1.0, sum = 0.0;

    for (int k = 1;; ++k)
    {
        sum += term;
        term *= y / (4.0 * k * k);

        if (term <= 1.0e-6 * sum)
            return sum;
    }
}

double windowValue (uint32_t kind, int i, int length)
{
    const double n = (double) length;
    // The phase reaches a full turn at i = length - 1, so cosine windows end on the value they
    // start with.
    const double phase = 2.0 * pi * i / (n - 1.0);
    const auto c = [phase] (int m) { return std::cos (m * phase); };

    const auto hann = [&] { return 0.5 - 0.5 * c (1); };
    const auto welch = [&] {
        // The divisor (n + 1) / 2 puts the zeros one step outside the table: with 5 points the
        // first value is 1 - (2/3)^2 = 0.556, not 0.
        const double x = (i - (n - 1.0) / 2.0) / ((n + 1.0) / 2.0);
        return 1.0 - x * x;
    };

    switch (kind)
    {
        case WindowKind::rectangular:
            return 1.0;
        case WindowKind::hannRiseThenFlat:
            return i < length / 2 ? hann() : 1.0;
        case WindowKind::hamming:
            return 0.54 - 0.46 * c (1);
        case WindowKind::hann:
            return hann();
        case WindowKind::hannProduct:
            return 0.5 * (1.0 - c (1));
        case WindowKind::blackman:
            return 0.42 - 0.5 * c (1) + 0.08 * c (2);
        case WindowKind::blackmanHarris:
            return 0.35875 - 0.48829 * c (1) + 0.14128 * c (2) - 0.01168 * c (3);

        case WindowKind::gaussian:
        {
            // Centring on n / 2 makes the ends differ: with 4 points the first value is exp (-1) =
            // 0.368 and the last exp (-0.25) = 0.779.
            const double d = 2.0 * i - n;
            return std::exp (-(d * d) / (n * n));
        }

        case WindowKind::welch:
            return welch();
        case WindowKind::hannRiseWelchFall:
            return i < length / 2 ? hann() : welch();
        case WindowKind::triangular:
            return 1.0 - std::abs (2.0 * i - n) / (n + 1.0);

        case WindowKind::tukey:
        {
            // The taper argument 4i / (N - 1) is formed in single precision.
            const float halfSpan = (float) (length - 1) / 2.0f;
            // Runs from 0 to 4 over the table: below 1 the window rises, above 3 it falls, between
            // them it is 1. Nine points give 0, 0.5, 1, 1, 1, 1, 1, 0.5, 0.
            const float taper = (float) (2 * i) / halfSpan;

            if ((float) i < halfSpan * 0.5f)
                return 0.5 * (1.0 + std::cos (pi * ((double) taper - 1.0)));

            if ((double) i > 0.75 * (n - 1.0))
                return 0.5 * (1.0 + std::cos (pi * ((double) (taper - 4.0f) + 1.0)));

            return 1.0;
        }

        case WindowKind::flatTop:
            // At the centre the terms add up to 4.6402, so the peak is about 1.0087, slightly
            // above 1.
            return (1.0 - 1.93 * c (1) + 1.29 * c (2) - 0.388 * c (3) + 0.0322 * c (4)) / flatTopDivisor;

        case WindowKind::hannPoisson:
            return 0.5 * (1.0 - c (1)) * std::exp (-2.0 * std::abs (n - 1.0 - 2.0 * i) / (n - 1.0));

        case WindowKind::quartic:
        {
            const double x = i / n - 0.5;
            return 1.0 - 16.0 * x * x * x * x;
        }

        default:
            return 0.0;
    }
}
} // namespace

AlignedBuffer createKaiserWindow (uint32_t length, double beta)
{
    AlignedBuffer window ((int) length);

    if (length == 1)
    {
        window[0] = 1.0f;
        return window;
    }

    // Scales the centre, where x is 0, to 1.
    const double normaliser = 1.0 / besselI0OfSquareRoot (beta * beta);
    const double step = 1.0 / (double) (length - 1);

    for (int i = 0; i < (int) length; ++i)
    {
        const double x = 2.0 * i * step - 1.0;
        const double z = beta * std::sqrt (juce::jmax (0.0, 1.0 - x * x)); // x may pass 1 by a rounding
        window[i] = (float) (besselI0OfSquareRoot (z * z) * normaliser);
    }

    return window;
}

AlignedBuffer createWindow (uint32_t kind, uint32_t length)
{
    if (kind == WindowKind::kaiser)
        return createKaiserWindow (length, kaiserBeta);

    AlignedBuffer window ((int) length);
    // These kinds return the table as constructed, and the test stands before the one-point case,
    // which would otherwise give them {1}.
    const bool allZero = kind == WindowKind::none || kind >= WindowKind::count;

    if (allZero)
        return window;

    if (length == 1)
    {
        window[0] = 1.0f;
        return window;
    }

    for (int i = 0; i < (int) length; ++i)
        window[i] = (float) windowValue (kind, i, (int) length);

    return window;
}
