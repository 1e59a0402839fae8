#pragma once

// Layout as data: a component's places written once, as a constexpr table of named rectangles in
// layout units beside its resized(), which resized() turns into pixels from the measures it
// knows: the unit u, the component's width W and height H, and any measure of the component's own
// (a column width, the height of a keyboard that may be absent, the bottom of a placed child).
//
// A length is a sum of terms, each whole pixels of its own: k x m rounded down (or up: ceiled(),
// or to the nearest, halves up: rounded()), where m is a measure, or a measure divided by a whole
// number first and rounded down (u / 6, the gap). So with captionRow = 1.5f * u, the row
// captionRow + 1.6f * u is floor (1.5 u) + floor (1.6 u): 1.6 units under a row placed 1.5 units
// down; and W - ceiled (1.9f * u) is W - 1.9 u rounded down. A subtracted term subtracts its whole
// pixels. The terms are never merged: where the roundings fall is part of the layout.
//
// k is a whole number, a float (1.6f: multiplied in single precision) or a double (0.8: in double
// precision), so a table gives exactly the pixels of the arithmetic it was written from, at every
// unit size.
//
// Plain values; any thread.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace UnitLayout
{
/** A measure resized() knows: an index into its Measures. */
struct Measure
{
    int index;
};

/** The measures every component has; a component numbers its own from firstOwnMeasure. */
inline constexpr Measure unit { 0 };
inline constexpr Measure width { 1 };
inline constexpr Measure height { 2 };
inline constexpr int firstOwnMeasure = 3;
inline constexpr int maxMeasures = 8;

/** The values of the measures, in pixels. */
struct Measures
{
    std::array<int, maxMeasures> values {};

    int& operator[] (Measure m) noexcept { return values[(std::size_t) m.index]; }
    int operator[] (Measure m) const noexcept { return values[(std::size_t) m.index]; }
};

/** The measures of a component of this unit and size; its own measures 0 until it sets them. */
constexpr Measures measuresOf (int unitSize, int componentWidth, int componentHeight) noexcept
{
    return { { unitSize, componentWidth, componentHeight } };
}

enum class Rounding : uint8_t
{
    down,
    up,
    nearest // halves up
};

/** k x (the measure / divisor, floored), rounded to whole pixels, then negated when subtracted.
    k is a whole number, a float (multiplied in single precision) or a double (in double
    precision). */
struct Term
{
    enum class Precision : uint8_t
    {
        whole,
        single,
        twice
    };

    int whole = 0;
    float single = 0.0f;
    double twice = 0.0;
    Precision precision = Precision::whole;
    int measure = 0;
    int divisor = 1;
    Rounding rounding = Rounding::down;
    bool negated = false;

    constexpr Term() = default;

    constexpr Term (Measure m) // a measure is the term 1 x m
        : whole (1),
          measure (m.index)
    {
    }

    int pixels (const Measures& measures) const noexcept
    {
        const int base = floorDiv (measures.values[(std::size_t) measure], divisor);
        int value = 0;

        if (precision == Precision::whole)
            value = whole * base;
        else if (precision == Precision::single)
            value = round (single * (float) base);
        else
            value = round (twice * (double) base);

        return negated ? -value : value;
    }

private:
    template <typename Real>
    int round (Real value) const noexcept
    {
        switch (rounding)
        {
            case Rounding::up:
                return (int) std::ceil (value);
            case Rounding::nearest:
                return (int) std::floor (value + (Real) 0.5);
            case Rounding::down:
                break;
        }

        return (int) std::floor (value);
    }

    static int floorDiv (int a, int b) noexcept
    {
        const int q = a / b;
        return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
    }
};

constexpr Term operator* (int k, Term t) noexcept
{
    switch (t.precision)
    {
        case Term::Precision::whole:
            t.whole *= k;
            break;
        case Term::Precision::single:
            t.single *= (float) k;
            break;
        case Term::Precision::twice:
            t.twice *= (double) k;
            break;
    }

    return t;
}

constexpr Term operator* (float k, Term t) noexcept
{
    t.precision = Term::Precision::single;
    t.single = k * (float) t.whole;
    return t;
}

constexpr Term operator* (double k, Term t) noexcept
{
    t.precision = Term::Precision::twice;
    t.twice = k * (double) t.whole;
    return t;
}

constexpr Term operator* (int k, Measure m) noexcept
{
    return k * Term (m);
}

constexpr Term operator* (float k, Measure m) noexcept
{
    return k * Term (m);
}

constexpr Term operator* (double k, Measure m) noexcept
{
    return k * Term (m);
}

/** The measure divided by a whole number, floored: u / 6. */
constexpr Term operator/ (Measure m, int divisor) noexcept
{
    Term t (m);
    t.divisor = divisor;
    return t;
}

/** The term rounded up or to the nearest pixel instead of down. */
constexpr Term ceiled (Term t) noexcept
{
    t.rounding = Rounding::up;
    return t;
}

constexpr Term rounded (Term t) noexcept
{
    t.rounding = Rounding::nearest;
    return t;
}

/** A sum of terms, each its own whole pixels. */
struct Length
{
    static constexpr int maxTerms = 12;

    std::array<Term, maxTerms> terms {};
    int numTerms = 0;

    constexpr Length() = default;

    constexpr Length (Term t) // a term is a length
        : numTerms (1)
    {
        terms[0] = t;
    }

    constexpr Length (Measure m) // a measure is a length
        : Length (Term (m))
    {
    }

    int pixels (const Measures& measures) const noexcept
    {
        int sum = 0;

        for (int i = 0; i < numTerms; ++i)
            sum += terms[(std::size_t) i].pixels (measures);

        return sum;
    }

    constexpr Length plus (const Length& other, bool negate) const
    {
        auto sum = *this;

        for (int i = 0; i < other.numTerms; ++i)
        {
            auto t = other.terms[(std::size_t) i];

            if (negate)
                t.negated = ! t.negated;

            sum.terms[(std::size_t) sum.numTerms++] = t; // a table with too many terms fails to compile
        }

        return sum;
    }
};

constexpr Length operator+ (const Length& a, const Length& b)
{
    return a.plus (b, false);
}

constexpr Length operator- (const Length& a, const Length& b)
{
    return a.plus (b, true);
}

/** No length: a place at the component's edge. */
inline constexpr Length zero {};

/** A rectangle of four lengths. */
struct Place
{
    Length x, y, w, h;

    juce::Rectangle<int> bounds (const Measures& measures) const noexcept
    {
        return { x.pixels (measures), y.pixels (measures), w.pixels (measures), h.pixels (measures) };
    }
};
} // namespace UnitLayout
