#include "Fundamental.h"

#include <cmath>
#include <vector>

namespace fixtures
{
Fundamental measureFundamental (const float* samples, int count, double rate, double expectedHz)
{
    return measureFundamental (std::vector<const float*> { samples }, count, rate, expectedHz);
}

Fundamental measureFundamental (const std::vector<const float*>& channels, int count, double rate, double expectedHz)
{
    constexpr int reachCents = 100;
    constexpr double twoPi = 6.283185307179586;

    if (channels.empty() || count < 4.0 * rate / expectedHz)
        return {};

    // The Hann-windowed stretches, computed once for every frequency tried.
    std::vector<std::vector<double>> windowed;
    for (const auto* samples : channels)
    {
        auto& stretch = windowed.emplace_back ((size_t) count);
        for (int i = 0; i < count; ++i)
            stretch[(size_t) i] = (0.5 - 0.5 * std::cos (twoPi * (i + 0.5) / count)) * samples[i];
    }

    const auto magnitudeAt = [&] (double hz) {
        // A rotating phasor instead of a sine and a cosine per sample.
        const double step = twoPi * hz / rate;
        const double stepCos = std::cos (step), stepSin = std::sin (step);
        double power = 0.0;
        for (const auto& stretch : windowed)
        {
            double c = 1.0, s = 0.0, re = 0.0, im = 0.0;
            for (int i = 0; i < count; ++i)
            {
                re += stretch[(size_t) i] * c;
                im -= stretch[(size_t) i] * s;
                const double nextC = c * stepCos - s * stepSin;
                s = s * stepCos + c * stepSin;
                c = nextC;
            }
            power += re * re + im * im;
        }
        return std::sqrt (power);
    };

    std::vector<double> magnitudes;
    for (int cents = -reachCents; cents <= reachCents; ++cents)
        magnitudes.push_back (magnitudeAt (expectedHz * std::pow (2.0, cents / 1200.0)));

    int best = 0;
    for (int i = 1; i < (int) magnitudes.size(); ++i)
        if (magnitudes[(size_t) i] > magnitudes[(size_t) best])
            best = i;

    if (best == 0 || best == (int) magnitudes.size() - 1 || magnitudes[(size_t) best] <= 0.0)
        return {};

    const double before = std::log (magnitudes[(size_t) best - 1] + 1.0e-30);
    const double at = std::log (magnitudes[(size_t) best]);
    const double after = std::log (magnitudes[(size_t) best + 1] + 1.0e-30);
    const double curvature = before - 2.0 * at + after;
    const double offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;

    const double cents = best - reachCents + offset;
    return { expectedHz * std::pow (2.0, cents / 1200.0), magnitudes[(size_t) best] };
}

double rms (const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}
} // namespace fixtures
