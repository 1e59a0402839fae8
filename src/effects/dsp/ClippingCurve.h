#pragma once

// The solution of a pedal's clipping stage as a table. At a fixed feedback resistance Rf the
// voltage across the feedback network depends on the branch current alone: V = h(i), the root of
//
//     V / Rf + Id(V) = i,
//
// so a stage whose drive does not move can look V up instead of solving for it. The table holds
// h over |i| from 2^-40 A (where h is linear to a femtovolt) to 16 A, each octave of the current
// cut into 64 equal pieces (about 180 kB for both signs). A piece is the cubic Hermite
// interpolant through the exact roots and slopes (dV/di = 1 / F'(V)) at its ends, so between
// knots d apart the error is at most d^4 max |h''''| / 384. With d at most 1/64 of the current
// that stays under a nanovolt even at the knee where the diodes take the current over from the
// resistor (a few pieces wide), and vanishes where the resistor alone carries it (h is linear
// there): well inside the stage's Newton tolerance of 2^-26 V. Below 2^-40 A, V = i / F'(0). A
// current beyond 16 A, or one that is not a number, is not in the table: the stage solves that
// sample itself.
//
// Finding the piece costs no division and no logarithm: the top bits of the current's double
// (its exponent and the first six bits of its mantissa) are the piece's index, and the bits
// below them, as a double, the distance into the piece.
//
// Threads: build() allocates and solves on the message thread, for each new drive; the curve is
// then read-only, published to the render thread (RealtimeSwap) and released on the message
// thread. lookUp() reads it from any thread without allocating.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ATK
{
class ClippingCurve : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClippingCurve>;

    /** The curve of a stage with these diodes (SD1Diodes, TS9Diodes) at feedback resistance Rf
        (ohms). [message thread] */
    template <class Diodes>
    static Ptr build (double feedbackResistance);

    /** The feedback resistance the curve was built for: a stage uses the curve only while its
        own is exactly this. */
    double getFeedbackResistance() const noexcept { return feedbackResistance; }

    /** True when the curve was built for these diodes. */
    template <class Diodes>
    bool isFor() const noexcept
    {
        return diodes == tagOf<Diodes>();
    }

    /** V = h(i) into voltage, or false (voltage untouched) for a current beyond the table or not
        a number. [any thread] */
    [[gnu::always_inline]] bool lookUp (double current, double& voltage) const noexcept
    {
        const double magnitude = std::abs (current);

        if (magnitude < smallestCurrent)
        {
            voltage = current * smallSignalResistance;
            return true;
        }

        std::uint64_t bits;
        std::memcpy (&bits, &magnitude, sizeof (bits));
        const std::uint64_t index = (bits >> pieceShift) - firstPieceBits;

        if (index >= (std::uint64_t) piecesPerSign) // above the table, or not a number
            return false;

        const std::uint64_t startBits = bits & ~pieceMask;
        double start;
        std::memcpy (&start, &startBits, sizeof (start));
        const double t = magnitude - start;
        const Piece& p = pieces[(std::size_t) index + (current < 0.0 ? (std::size_t) piecesPerSign : 0)];
        voltage = p.c0 + t * (p.c1 + t * (p.c2 + t * p.c3));
        return true;
    }

    /** The pieces of one octave, and the octaves: |i| from 2^lowestOctave to 2^(lowestOctave +
        numOctaves) amperes. */
    static constexpr int pieceBits = 6;
    static constexpr int lowestOctave = -40;
    static constexpr int numOctaves = 44;
    static constexpr int piecesPerSign = numOctaves << pieceBits;

    /** The smallest current the table holds (2^lowestOctave A); below it V = i / F'(0). */
    static constexpr double smallestCurrent = 0x1p-40;

private:
    /** A piece: c0 + c1 t + c2 t^2 + c3 t^3 for t amperes above its start. */
    struct Piece
    {
        double c0, c1, c2, c3;
    };

    static constexpr int mantissaBits = 52;
    static constexpr int pieceShift = mantissaBits - pieceBits;
    static constexpr std::uint64_t pieceMask = (std::uint64_t (1) << pieceShift) - 1;
    static constexpr std::uint64_t firstPieceBits = std::uint64_t (1023 + lowestOctave) << pieceBits;

    ClippingCurve (double feedbackResistance, const void* diodes);

    /** One address per kind of diodes. */
    template <class Diodes>
    static const void* tagOf() noexcept
    {
        static const char tag = 0;
        return &tag;
    }

    /** The current at which the piece of this index (of either sign) starts. */
    static double pieceStart (int index) noexcept;

    /** Fills the pieces of one sign (+1 or -1) from the stage's equation at each knot. */
    template <class Diodes>
    void fill (double sign);

    const double feedbackResistance;
    const void* const diodes;
    double smallSignalResistance = 0;
    std::vector<Piece> pieces; // the positive currents' pieces, then the negative ones'
};
} // namespace ATK
