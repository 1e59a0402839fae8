#include "effects/dsp/ClippingCurve.h"

#include "effects/dsp/DiodeClippingFilter.h"

#include <algorithm>
#include <array>

namespace ATK
{
namespace
{
/** The stage's equation at feedback resistance Rf: F(V) = V / Rf + Id(V) - i and its slope. */
template <class Diodes>
struct ClippingEquation
{
    using Stage = DiodeClippingFilter<double, Diodes>;
    static constexpr double saturationCurrent = Stage::saturationCurrent;
    static constexpr double thermalVoltage = Stage::thermalVoltage;

    double conductance; // 1 / Rf

    /** The network's current at V, and its slope into slope. */
    double currentAt (double v, double& slope) const noexcept
    {
        const double e = std::exp (v / thermalVoltage);
        const double inverse = 1.0 / e;
        slope = conductance + saturationCurrent / thermalVoltage * Diodes::slope (e, inverse);
        return v * conductance + saturationCurrent * Diodes::current (e, inverse);
    }

    /** The root V of F for branch current i, to the last bits of a double: Newton's method kept
        inside a shrinking bracket. The root has the sign of i, |V| <= |i| Rf, and the diodes'
        current cannot exceed |i| either, so exp (|V| / Vt) <= |i| / Is + 2. */
    double root (double i, double guess) const noexcept
    {
        const double magnitude = std::abs (i);
        const double bound =
            std::min (magnitude / conductance, thermalVoltage * std::log (magnitude / saturationCurrent + 2.0));
        double low = i < 0.0 ? -bound : 0.0;
        double high = i < 0.0 ? 0.0 : bound;
        double v = std::clamp (guess, low, high);

        for (int iteration = 0; iteration < 200; ++iteration)
        {
            double slope;
            const double f = currentAt (v, slope) - i;

            if (f == 0.0)
                return v;
            (f > 0.0 ? high : low) = v;

            double next = v - f / slope;
            if (! (next > low && next < high))
                next = 0.5 * (low + high);

            if (next == v || std::abs (next - v) <= 1e-15 * std::abs (next))
                return next;
            v = next;
        }

        return v;
    }
};
} // namespace

ClippingCurve::ClippingCurve (double newFeedbackResistance, const void* diodeTag)
    : feedbackResistance (newFeedbackResistance),
      diodes (diodeTag)
{
}

double ClippingCurve::pieceStart (int index) noexcept
{
    const std::uint64_t bits = (firstPieceBits + (std::uint64_t) index) << pieceShift;
    double start;
    std::memcpy (&start, &bits, sizeof (start));
    return start;
}

template <class Diodes>
ClippingCurve::Ptr ClippingCurve::build (double newFeedbackResistance)
{
    Ptr curve (new ClippingCurve (newFeedbackResistance, tagOf<Diodes>()));
    const ClippingEquation<Diodes> equation { 1.0 / newFeedbackResistance };

    double smallSignalSlope;
    equation.currentAt (0.0, smallSignalSlope);
    curve->smallSignalResistance = 1.0 / smallSignalSlope;

    curve->pieces.resize (2 * (std::size_t) piecesPerSign);
    curve->template fill<Diodes> (1.0);
    curve->template fill<Diodes> (-1.0);
    return curve;
}

template <class Diodes>
void ClippingCurve::fill (double sign)
{
    const ClippingEquation<Diodes> equation { 1.0 / feedbackResistance };
    Piece* out = pieces.data() + (sign < 0.0 ? piecesPerSign : 0);

    // V and dV/d|i| at each knot; the knots rise, so each root starts from the last one.
    double voltage = 0.0, slopeByMagnitude = 0.0, start = 0.0;

    for (int k = 0; k <= piecesPerSign; ++k)
    {
        const double end = pieceStart (k);
        const double v = equation.root (sign * end, voltage);
        double networkSlope;
        equation.currentAt (v, networkSlope);
        const double slope = sign / networkSlope;

        if (k > 0)
        {
            const double width = end - start;
            const double secant = (v - voltage) / width;
            out[k - 1] = { voltage, slopeByMagnitude, (3.0 * secant - 2.0 * slopeByMagnitude - slope) / width,
                           (slopeByMagnitude + slope - 2.0 * secant) / (width * width) };
        }

        voltage = v;
        slopeByMagnitude = slope;
        start = end;
    }
}

template ClippingCurve::Ptr ClippingCurve::build<SD1Diodes> (double);
template ClippingCurve::Ptr ClippingCurve::build<TS9Diodes> (double);
} // namespace ATK
