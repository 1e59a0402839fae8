#pragma once

// The radix passes of the real FFT core: one step of a mixed-radix real DFT, forward and
// backward, for the radices 2, 3 and 4, on any four-float vector type V (four independent
// transforms, one per lane). The twiddles are scalars shared by the four lanes.
//
// Half-complex order. A real sequence of L points is held by its spectrum Z(0 .. L/2) in L
// vectors: h[0] = Z(0), h[2k - 1] = Re Z(k), h[2k] = Im Z(k) for 0 < k < L/2, and h[L - 1] =
// Z(L/2) when L is even. The other bins follow from Z(L - k) = conj Z(k). A single point is its
// own spectrum, so an array of real samples is an array of one-point transforms.
//
// One pass of radix p. With `groups` = g and `span` = s, the pass joins, for each r < g, the p
// short transforms Z_j (j < p) of s points held in block j g + r of the short array, into the
// long transform Z of p s points held in block r of the long array. Z_j is the spectrum of every
// p-th point of Z's sequence, starting at point j (decimation in time), so for f < s and q < p:
//     Z(q s + f) = sum_j w^(j q) T_j(f),   T_j(f) = W^(j f) Z_j(f),
//     w = e^(-2 pi i / p),   W = e^(-2 pi i / (p s)).
// Z is a p-point DFT of the twiddled T_j at each column f. The columns f and s - f give the same
// bins up to conjugation, so a pass computes the columns 0 < f < s/2 and keeps, of the p results
// P_q, the ones whose bin q s + f lies at or below the middle (p s)/2; for the others it stores
// conj P_q at the bin (p - q) s - f. Column 0 and, for an even span, column s/2 hold real Z_j and
// are done apart. The backward pass undoes the forward one up to a factor p: it reads the bins
// q s + f, takes the inverse p-point DFT and turns the twiddles back, p Z_j(f) = W^(-j f)
// sum_q w^(-j q) Z(q s + f).
//
// Twiddle table of a pass: for branch j = 1 .. p - 1 and column 0 < f < s/2, the cosine and sine
// of 2 pi j f / (p s) at floats (j - 1) s + 2 f - 2 and + 1.
//
// Threads: any; a pass writes only its long (forward) or short (backward) array.

#include <juce_core/juce_core.h>

#include <array>

namespace pffft
{

template <typename V>
struct RadixPasses
{
    /** One pass: its radix p, groups g and span s, and its part of the pass twiddles. */
    struct Pass
    {
        int radix = 0;
        int groups = 0;
        int span = 0;
        const float* twiddles = nullptr;
    };

    /** Joins short transforms into long ones. */
    static void forward (const Pass& pass, const float* shortArray, float* longArray) noexcept
    {
        if (pass.radix == 4)
            joinFour (pass, shortArray, longArray);
        else if (pass.radix == 2)
            joinTwo (pass, shortArray, longArray);
        else
            joinThree (pass, shortArray, longArray);
    }

    /** Splits long transforms into short ones, each multiplied by the radix. */
    static void backward (const Pass& pass, const float* longArray, float* shortArray) noexcept
    {
        if (pass.radix == 4)
            splitFour (pass, longArray, shortArray);
        else if (pass.radix == 2)
            splitTwo (pass, longArray, shortArray);
        else
            splitThree (pass, longArray, shortArray);
    }

private:
    struct Complex
    {
        V re, im;
    };

    static constexpr float halfRootTwo = 0.70710678118654752440f;
    static constexpr float rootTwo = 1.41421356237309504880f;
    static constexpr float halfRootThree = 0.86602540378443864676f; // sin (2 pi / 3)
    static constexpr float rootThree = 1.73205080756887729353f;

    static V at (const float* block, int position) noexcept { return V::load (block + 4 * position); }
    static void put (float* block, int position, const V& value) noexcept { V::store (block + 4 * position, value); }

    /** Bin k of a block in half-complex order (0 < k < half its length). */
    static Complex bin (const float* block, int k) noexcept { return { at (block, 2 * k - 1), at (block, 2 * k) }; }
    static void putBin (float* block, int k, const V& re, const V& im) noexcept
    {
        put (block, 2 * k - 1, re);
        put (block, 2 * k, im);
    }

    /** z (c - i s) for the forward twiddle of column f of a branch table. */
    static Complex turnForward (const Complex& z, const float* branch, int f) noexcept
    {
        const V c = V::splat (branch[2 * f - 2]), s = V::splat (branch[2 * f - 1]);
        return { z.re * c + z.im * s, z.im * c - z.re * s };
    }

    /** z (c + i s): the backward twiddle. */
    static Complex turnBackward (const Complex& z, const float* branch, int f) noexcept
    {
        const V c = V::splat (branch[2 * f - 2]), s = V::splat (branch[2 * f - 1]);
        return { z.re * c - z.im * s, z.im * c + z.re * s };
    }

    /** Where one pass's transforms lie, read from the pass once: group r's short transform j in
        block j g + r of the short array (s vectors each), its long transform in block r of the
        long array (p s vectors each). */
    template <int radix>
    struct Blocks
    {
        explicit Blocks (const Pass& pass) noexcept
            : groups (pass.groups),
              shortFloats (4 * pass.span),
              branchFloats (groups * shortFloats),
              longFloats (radix * shortFloats)
        {
        }

        template <typename T>
        std::array<T*, radix> shortOnes (T* shortArray, int r) const noexcept
        {
            std::array<T*, radix> blocks;
            for (int j = 0; j < radix; ++j)
                blocks[(size_t) j] = shortArray + r * shortFloats + j * branchFloats;
            return blocks;
        }

        template <typename T>
        T* longOne (T* longArray, int r) const noexcept
        {
            return longArray + r * longFloats;
        }

        const int groups, shortFloats, branchFloats, longFloats;
    };

    /** The twiddle tables of branches 1 .. radix - 1. */
    template <int radix>
    static std::array<const float*, radix - 1> branches (const Pass& pass) noexcept
    {
        std::array<const float*, radix - 1> tables;
        for (int j = 1; j < radix; ++j)
            tables[(size_t) j - 1] = pass.twiddles + (j - 1) * pass.span;
        return tables;
    }

    //==============================================================================
    // Radix 2, long length 2s. At column f, with T0 = Z_0(f), T1 = W^f Z_1(f):
    //     Z(f) = T0 + T1,   Z(s - f) = conj (T0 - T1).
    // Column 0: Z(0) = Z_0(0) + Z_1(0), Z(s) = Z_0(0) - Z_1(0), both real.
    // Column s/2: W^(s/2) = -i, so Z(s/2) = Z_0(s/2) - i Z_1(s/2).
    static void joinTwo (const Pass& pass, const float* shortArray, float* longArray) noexcept
    {
        const int s = pass.span, length = 2 * s;
        const Blocks<2> blocks (pass);
        const auto [branch1] = branches<2> (pass);

        for (int r = 0; r < blocks.groups; ++r)
        {
            const auto [z0, z1] = blocks.shortOnes (shortArray, r);
            float* z = blocks.longOne (longArray, r);

            const V a = at (z0, 0), b = at (z1, 0);
            put (z, 0, a + b);
            put (z, length - 1, a - b);

            for (int f = 1; 2 * f < s; ++f)
            {
                const Complex t0 = bin (z0, f), t1 = turnForward (bin (z1, f), branch1, f);
                putBin (z, f, t0.re + t1.re, t0.im + t1.im);
                putBin (z, s - f, t0.re - t1.re, t1.im - t0.im);
            }

            if (s % 2 == 0)
            {
                put (z, s - 1, at (z0, s - 1));
                put (z, s, V::splat (0.0f) - at (z1, s - 1));
            }
        }
    }

    // The inverse, with A = Z(f) and B = Z(s + f) = conj Z(s - f):
    //     2 Z_0(f) = A + B,   2 Z_1(f) = W^-f (A - B).
    // Column s/2: B = conj A, so 2 Z_0(s/2) = 2 Re A and 2 Z_1(s/2) = i (2 i Im A) = -2 Im A.
    static void splitTwo (const Pass& pass, const float* longArray, float* shortArray) noexcept
    {
        const int s = pass.span, length = 2 * s;
        const Blocks<2> blocks (pass);
        const auto [branch1] = branches<2> (pass);

        for (int r = 0; r < blocks.groups; ++r)
        {
            const float* z = blocks.longOne (longArray, r);
            const auto [z0, z1] = blocks.shortOnes (shortArray, r);

            const V a = at (z, 0), b = at (z, length - 1);
            put (z0, 0, a + b);
            put (z1, 0, a - b);

            for (int f = 1; 2 * f < s; ++f)
            {
                const Complex lower = bin (z, f), mirror = bin (z, s - f); // A, conj B
                putBin (z0, f, lower.re + mirror.re, lower.im - mirror.im);
                const Complex d = turnBackward ({ lower.re - mirror.re, lower.im + mirror.im }, branch1, f);
                putBin (z1, f, d.re, d.im);
            }

            if (s % 2 == 0)
            {
                const V re = at (z, s - 1), im = at (z, s);
                put (z0, s - 1, re + re);
                put (z1, s - 1, V::splat (-2.0f) * im);
            }
        }
    }

    //==============================================================================
    // Radix 3, long length 3s; the span is odd (threes come last in the factor list), so there
    // is no column s/2. At column f, with T_j = W^(j f) Z_j(f), S = T1 + T2,
    // H = T0 - S/2 and G = sin (2 pi / 3) (T1 - T2):
    //     Z(f) = T0 + S,   Z(s + f) = H - i G,   Z(s - f) = conj (H + i G).
    // Column 0 (real Z_j): Z(0) = Z_0 + Z_1 + Z_2, Z(s) = Z_0 - (Z_1 + Z_2)/2 - i G.
    static void joinThree (const Pass& pass, const float* shortArray, float* longArray) noexcept
    {
        const int s = pass.span;
        const Blocks<3> blocks (pass);
        const auto [branch1, branch2] = branches<3> (pass);
        const V half = V::splat (0.5f), sine = V::splat (halfRootThree);
        jassert (s % 2 == 1);

        for (int r = 0; r < blocks.groups; ++r)
        {
            const auto [z0, z1, z2] = blocks.shortOnes (shortArray, r);
            float* z = blocks.longOne (longArray, r);

            const V a = at (z0, 0), b = at (z1, 0), c = at (z2, 0), sum = b + c;
            put (z, 0, a + sum);
            putBin (z, s, a - half * sum, sine * (c - b));

            for (int f = 1; 2 * f < s; ++f)
            {
                const Complex t0 = bin (z0, f);
                const Complex t1 = turnForward (bin (z1, f), branch1, f);
                const Complex t2 = turnForward (bin (z2, f), branch2, f);

                const Complex sumT { t1.re + t2.re, t1.im + t2.im };
                const Complex h { t0.re - half * sumT.re, t0.im - half * sumT.im };
                const V gIm = sine * (t1.im - t2.im), minusGRe = sine * (t2.re - t1.re);

                putBin (z, f, t0.re + sumT.re, t0.im + sumT.im);
                putBin (z, s + f, h.re + gIm, h.im + minusGRe);
                putBin (z, s - f, h.re - gIm, minusGRe - h.im);
            }
        }
    }

    // The inverse, with A = Z(f), B = Z(s + f) and C = Z(2s + f) = conj Z(s - f), K = B + C,
    // H = A - K/2 and G = sin (2 pi / 3) (B - C):
    //     3 Z_0(f) = A + K,   3 Z_1(f) = W^-f (H + i G),   3 Z_2(f) = W^-2f (H - i G).
    // Column 0: C = conj B, so K = 2 Re B and i G = -sqrt 3 Im B.
    static void splitThree (const Pass& pass, const float* longArray, float* shortArray) noexcept
    {
        const int s = pass.span;
        const Blocks<3> blocks (pass);
        const auto [branch1, branch2] = branches<3> (pass);
        const V half = V::splat (0.5f), sine = V::splat (halfRootThree), twiceSine = V::splat (rootThree);
        jassert (s % 2 == 1);

        for (int r = 0; r < blocks.groups; ++r)
        {
            const float* z = blocks.longOne (longArray, r);
            const auto [z0, z1, z2] = blocks.shortOnes (shortArray, r);

            const V a = at (z, 0);
            const Complex b = bin (z, s);
            const V h = a - b.re, g = twiceSine * b.im;
            put (z0, 0, a + (b.re + b.re));
            put (z1, 0, h - g);
            put (z2, 0, h + g);

            for (int f = 1; 2 * f < s; ++f)
            {
                const Complex lower = bin (z, f), upper = bin (z, s + f), mirror = bin (z, s - f); // A, B, conj C

                const Complex k { upper.re + mirror.re, upper.im - mirror.im };
                const Complex h { lower.re - half * k.re, lower.im - half * k.im };
                const V gRe = sine * (upper.re - mirror.re), gIm = sine * (upper.im + mirror.im);

                putBin (z0, f, lower.re + k.re, lower.im + k.im);
                const Complex d1 = turnBackward ({ h.re - gIm, h.im + gRe }, branch1, f);
                const Complex d2 = turnBackward ({ h.re + gIm, h.im - gRe }, branch2, f);
                putBin (z1, f, d1.re, d1.im);
                putBin (z2, f, d2.re, d2.im);
            }
        }
    }

    //==============================================================================
    // Radix 4, long length 4s. At column f, with T_j = W^(j f) Z_j(f), E = T0 + T2, O = T1 + T3,
    // D = T0 - T2 and Q = T1 - T3 (w = -i):
    //     Z(f) = E + O,             Z(s + f) = D - i Q,
    //     Z(2s - f) = conj (E - O), Z(s - f) = conj (D + i Q).
    // Column 0 (real Z_j): Z(0) = E + O, Z(s) = D - i Q, Z(2s) = E - O.
    // Column s/2 (real Z_j, W^(j s/2) = e^(-i pi j/4)), with a = (Z_1 - Z_3)/sqrt 2 and
    // b = (Z_1 + Z_3)/sqrt 2:  Z(s/2) = Z_0 + a - i (b + Z_2),  Z(3s/2) = Z_0 - a + i (Z_2 - b).
    static void joinFour (const Pass& pass, const float* shortArray, float* longArray) noexcept
    {
        const int s = pass.span, length = 4 * s;
        const Blocks<4> blocks (pass);
        const auto [branch1, branch2, branch3] = branches<4> (pass);

        for (int r = 0; r < blocks.groups; ++r)
        {
            const auto [z0, z1, z2, z3] = blocks.shortOnes (shortArray, r);
            float* z = blocks.longOne (longArray, r);

            {
                const V t0 = at (z0, 0), t1 = at (z1, 0), t2 = at (z2, 0), t3 = at (z3, 0);
                const V e = t0 + t2, o = t1 + t3;
                put (z, 0, e + o);
                putBin (z, s, t0 - t2, t3 - t1);
                put (z, length - 1, e - o);
            }

            for (int f = 1; 2 * f < s; ++f)
            {
                const Complex t0 = bin (z0, f);
                const Complex t1 = turnForward (bin (z1, f), branch1, f);
                const Complex t2 = turnForward (bin (z2, f), branch2, f);
                const Complex t3 = turnForward (bin (z3, f), branch3, f);

                const Complex e { t0.re + t2.re, t0.im + t2.im }, o { t1.re + t3.re, t1.im + t3.im };
                const Complex d { t0.re - t2.re, t0.im - t2.im };
                const V qIm = t1.im - t3.im, minusQRe = t3.re - t1.re;

                putBin (z, f, e.re + o.re, e.im + o.im);
                putBin (z, s + f, d.re + qIm, d.im + minusQRe);
                putBin (z, 2 * s - f, e.re - o.re, o.im - e.im);
                putBin (z, s - f, d.re - qIm, minusQRe - d.im);
            }

            if (s % 2 == 0)
            {
                const V t0 = at (z0, s - 1), t1 = at (z1, s - 1), t2 = at (z2, s - 1), t3 = at (z3, s - 1);
                const V a = V::splat (halfRootTwo) * (t1 - t3), minusB = V::splat (-halfRootTwo) * (t1 + t3);
                putBin (z, s / 2, t0 + a, minusB - t2);
                putBin (z, 3 * s / 2, t0 - a, t2 + minusB);
            }
        }
    }

    // The inverse, with A = Z(f), B = Z(s + f), C = Z(2s + f) = conj Z(2s - f) and
    // D = Z(3s + f) = conj Z(s - f):
    //     4 Z_0(f) = (A + C) + (B + D),           4 Z_2(f) = W^-2f ((A + C) - (B + D)),
    //     4 Z_1(f) = W^-f ((A - C) + i (B - D)),  4 Z_3(f) = W^-3f ((A - C) - i (B - D)).
    // Column 0: A and C = Z(2s) real, D = conj B: 4 Z_0 = A + C + 2 Re B, 4 Z_2 = A + C - 2 Re B,
    // 4 Z_1 = A - C - 2 Im B, 4 Z_3 = A - C + 2 Im B.
    // Column s/2: C = conj B, D = conj A, and the turns e^(i pi j/4) leave real values:
    //     4 Z_0 = 2 (Re A + Re B),   4 Z_1 = sqrt 2 ((Re A - Re B) - (Im A + Im B)),
    //     4 Z_2 = 2 (Im B - Im A),   4 Z_3 = -sqrt 2 ((Re A - Re B) + (Im A + Im B)).
    static void splitFour (const Pass& pass, const float* longArray, float* shortArray) noexcept
    {
        const int s = pass.span, length = 4 * s;
        const Blocks<4> blocks (pass);
        const auto [branch1, branch2, branch3] = branches<4> (pass);

        for (int r = 0; r < blocks.groups; ++r)
        {
            const float* z = blocks.longOne (longArray, r);
            const auto [z0, z1, z2, z3] = blocks.shortOnes (shortArray, r);

            {
                const V a = at (z, 0), c = at (z, length - 1);
                const Complex b = bin (z, s);
                const V sum = a + c, difference = a - c, twiceRe = b.re + b.re, twiceIm = b.im + b.im;
                put (z0, 0, sum + twiceRe);
                put (z1, 0, difference - twiceIm);
                put (z2, 0, sum - twiceRe);
                put (z3, 0, difference + twiceIm);
            }

            for (int f = 1; 2 * f < s; ++f)
            {
                const Complex a = bin (z, f), b = bin (z, s + f);
                const Complex cMirror = bin (z, 2 * s - f), dMirror = bin (z, s - f); // conj C, conj D

                const Complex sumAC { a.re + cMirror.re, a.im - cMirror.im };
                const Complex diffAC { a.re - cMirror.re, a.im + cMirror.im };
                const Complex sumBD { b.re + dMirror.re, b.im - dMirror.im };
                const Complex diffBD { b.re - dMirror.re, b.im + dMirror.im };

                putBin (z0, f, sumAC.re + sumBD.re, sumAC.im + sumBD.im);
                const Complex u1 = turnBackward ({ diffAC.re - diffBD.im, diffAC.im + diffBD.re }, branch1, f);
                const Complex u2 = turnBackward ({ sumAC.re - sumBD.re, sumAC.im - sumBD.im }, branch2, f);
                const Complex u3 = turnBackward ({ diffAC.re + diffBD.im, diffAC.im - diffBD.re }, branch3, f);
                putBin (z1, f, u1.re, u1.im);
                putBin (z2, f, u2.re, u2.im);
                putBin (z3, f, u3.re, u3.im);
            }

            if (s % 2 == 0)
            {
                const Complex a = bin (z, s / 2), b = bin (z, 3 * s / 2);
                const V reDifference = a.re - b.re, imSum = a.im + b.im;
                put (z0, s - 1, V::splat (2.0f) * (a.re + b.re));
                put (z1, s - 1, V::splat (rootTwo) * (reDifference - imSum));
                put (z2, s - 1, V::splat (2.0f) * (b.im - a.im));
                put (z3, s - 1, V::splat (-rootTwo) * (reDifference + imSum));
            }
        }
    }
};

} // namespace pffft
