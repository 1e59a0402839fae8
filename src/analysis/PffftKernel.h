#pragma once

// The real FFT core's transforms, written once over a four-float vector type: SseFloat4 on
// x86-64, ScalarFloat4 (four plain floats) anywhere. pffftTransform() runs Kernel<NativeFloat4>;
// both instantiations can be built side by side, so the portable path can be checked against the
// SSE one on the same machine.
//
// How a transform of N points works. The input, read as N/4 vectors, holds in lane j the sequence
// x[4r + j] (r = 0 .. N/4 - 1). The radix passes (PffftRadixPasses.h), one per factor of N/4, turn
// the four lanes at once into their N/4-point spectra Y_j, in half-complex order:
//     v[0] = Y(0), v[2k - 1] = Re Y(k), v[2k] = Im Y(k) (0 < k < N/8), v[N/4 - 1] = Y(N/8).
// One radix-4 step across the lanes then gives the N-point spectrum:
//     X(k0 + q N/4) = sum_j (-i)^(jq) W^(j k0) Y_j(k0),  W = e^(-2 pi i / N),  q = 0 .. 3,
// done four k0 at a time after a 4x4 transpose, and written straight into the ordered layout.
// The backward transform runs the same steps in reverse.
//
// Threads: as pffftTransform (the set-up's scratch is written).

#include "analysis/PffftRadixPasses.h"
#include "analysis/PffftSetup.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
 #include <emmintrin.h>
 #define PELVANORE_PFFFT_HAS_SSE 1
#else
 #define PELVANORE_PFFFT_HAS_SSE 0
#endif

namespace pffft
{

//==============================================================================
/** Four floats handled one at a time: the portable vector type. */
struct ScalarFloat4
{
    float v[4];

    static ScalarFloat4 load (const float* p) noexcept
    {
        ScalarFloat4 r;
        std::memcpy (r.v, p, sizeof (r.v));
        return r;
    }
    static void store (float* p, const ScalarFloat4& a) noexcept { std::memcpy (p, a.v, sizeof (a.v)); }
    static ScalarFloat4 splat (float x) noexcept { return { { x, x, x, x } }; }
    static float lane (const ScalarFloat4& a, int index) noexcept { return a.v[index]; }

    friend ScalarFloat4 operator+ (const ScalarFloat4& a, const ScalarFloat4& b) noexcept
    {
        return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } };
    }

    friend ScalarFloat4 operator- (const ScalarFloat4& a, const ScalarFloat4& b) noexcept
    {
        return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } };
    }

    friend ScalarFloat4 operator* (const ScalarFloat4& a, const ScalarFloat4& b) noexcept
    {
        return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } };
    }

    /** Transposes the 4x4 matrix whose rows are a, b, c and d. */
    static void transpose (ScalarFloat4& a, ScalarFloat4& b, ScalarFloat4& c, ScalarFloat4& d) noexcept
    {
        ScalarFloat4* rows[] = { &a, &b, &c, &d };
        for (int r = 0; r < 4; ++r)
            for (int s = r + 1; s < 4; ++s)
                std::swap (rows[r]->v[s], rows[s]->v[r]);
    }

    /** lo = (re0, im0, re1, im1), hi = (re2, im2, re3, im3). */
    static void interleave (const ScalarFloat4& re, const ScalarFloat4& im, ScalarFloat4& lo, ScalarFloat4& hi) noexcept
    {
        lo = { { re.v[0], im.v[0], re.v[1], im.v[1] } };
        hi = { { re.v[2], im.v[2], re.v[3], im.v[3] } };
    }

    /** The inverse of interleave. */
    static void deinterleave (const ScalarFloat4& lo, const ScalarFloat4& hi, ScalarFloat4& re,
                              ScalarFloat4& im) noexcept
    {
        re = { { lo.v[0], lo.v[2], hi.v[0], hi.v[2] } };
        im = { { lo.v[1], lo.v[3], hi.v[1], hi.v[3] } };
    }

    /** (next[0], current[3], current[2], current[1]). */
    static ScalarFloat4 reverseJoin (const ScalarFloat4& next, const ScalarFloat4& current) noexcept
    {
        return { { next.v[0], current.v[3], current.v[2], current.v[1] } };
    }

    /** The vector with its lane 0 set to zero. */
    static ScalarFloat4 withFirstLaneZero (const ScalarFloat4& a) noexcept
    {
        return { { 0.0f, a.v[1], a.v[2], a.v[3] } };
    }
};

#if PELVANORE_PFFFT_HAS_SSE
//==============================================================================
/** Four floats in one SSE register. Loads and stores need 16-byte alignment. */
struct SseFloat4
{
    __m128 v;

    static SseFloat4 load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static void store (float* p, const SseFloat4& a) noexcept { _mm_store_ps (p, a.v); }
    static SseFloat4 splat (float x) noexcept { return { _mm_set1_ps (x) }; }

    static float lane (const SseFloat4& a, int index) noexcept
    {
        alignas (16) float values[4];
        _mm_store_ps (values, a.v);
        return values[index];
    }

    friend SseFloat4 operator+ (const SseFloat4& a, const SseFloat4& b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend SseFloat4 operator- (const SseFloat4& a, const SseFloat4& b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend SseFloat4 operator* (const SseFloat4& a, const SseFloat4& b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    static void transpose (SseFloat4& a, SseFloat4& b, SseFloat4& c, SseFloat4& d) noexcept
    {
        _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
    }

    static void interleave (const SseFloat4& re, const SseFloat4& im, SseFloat4& lo, SseFloat4& hi) noexcept
    {
        lo.v = _mm_unpacklo_ps (re.v, im.v);
        hi.v = _mm_unpackhi_ps (re.v, im.v);
    }

    static void deinterleave (const SseFloat4& lo, const SseFloat4& hi, SseFloat4& re, SseFloat4& im) noexcept
    {
        re.v = _mm_shuffle_ps (lo.v, hi.v, _MM_SHUFFLE (2, 0, 2, 0));
        im.v = _mm_shuffle_ps (lo.v, hi.v, _MM_SHUFFLE (3, 1, 3, 1));
    }

    static SseFloat4 reverseJoin (const SseFloat4& next, const SseFloat4& current) noexcept
    {
        const __m128 t = _mm_shuffle_ps (next.v, current.v, _MM_SHUFFLE (3, 3, 0, 0)); // n0 n0 c3 c3
        return { _mm_shuffle_ps (t, current.v, _MM_SHUFFLE (1, 2, 2, 0)) };            // n0 c3 c2 c1
    }

    static SseFloat4 withFirstLaneZero (const SseFloat4& a) noexcept { return { _mm_move_ss (a.v, _mm_setzero_ps()) }; }
};

using NativeFloat4 = SseFloat4;
#else
using NativeFloat4 = ScalarFloat4;
#endif

//==============================================================================
template <typename V>
class Kernel
{
public:
    static void transform (PffftSetup& setup, const float* input, float* output, int32_t direction) noexcept
    {
        if (direction == pffftForward)
            forward (setup, input, output);
        else if (direction == pffftBackward)
            backward (setup, input, output);
    }

private:
    static constexpr float sqrtHalf = 0.70710678118654752440f;
    static constexpr float sqrtTwo = 1.41421356237309504880f;

    static V load (const float* p, int vectorIndex) noexcept { return V::load (p + 4 * vectorIndex); }
    static void store (float* p, int vectorIndex, const V& a) noexcept { V::store (p + 4 * vectorIndex, a); }

    //==============================================================================
    // The passes in the order the factor list gives them (the backward order): pass i joins
    // groups of radix short transforms of span points, with groups the product of the radices
    // before it and span the product of those after it.
    using Passes = RadixPasses<V>;
    using Pass = typename Passes::Pass;

    static int listPasses (const PffftSetup& setup, Pass* passes) noexcept
    {
        const int count = setup.factors[1];
        const float* twiddles = setup.passTwiddles;
        int groups = 1;

        for (int i = 0; i < count; ++i)
        {
            Pass& pass = passes[i];
            pass.radix = setup.factors[2 + i];
            pass.groups = groups;
            pass.span = setup.factors[0] / (groups * pass.radix);
            pass.twiddles = twiddles;

            twiddles += (pass.radix - 1) * pass.span;
            groups *= pass.radix;
        }
        return count;
    }

    /** The array a step writes: `preferred`, unless the step reads it; then the spare half of
        the scratch. */
    static float* destination (float* preferred, const float* source, float* spare) noexcept
    {
        return preferred == source ? spare : preferred;
    }

    // Forward: the passes run from the last in the list (one-point transforms, the samples) to
    // the first (the four lane spectra), alternating between the scratch and the output so that
    // the last lands in the scratch, from where the lane step writes the output.
    static void forward (PffftSetup& setup, const float* input, float* output) noexcept
    {
        Pass passes[PffftSetup::maxFactors];
        const int count = listPasses (setup, passes);
        float* const scratch = setup.scratch;
        float* const spare = setup.scratch + setup.size;

        const float* source = input;
        for (int i = count - 1; i >= 0; --i)
        {
            float* target = destination (i % 2 == 0 ? scratch : output, source, spare);
            Passes::forward (passes[i], source, target);
            source = target;
        }

        combineLanes (setup, source, output);
    }

    // Backward: the lane step splits the spectrum, then the passes run from the first in the
    // list to the last, alternating so that the last writes the output.
    static void backward (PffftSetup& setup, const float* input, float* output) noexcept
    {
        Pass passes[PffftSetup::maxFactors];
        const int count = listPasses (setup, passes);
        float* const scratch = setup.scratch;
        float* const spare = setup.scratch + setup.size;

        const auto preferredTarget = [&] (int i) { return (count - 1 - i) % 2 == 0 ? output : scratch; };

        float* laneSpectra = destination (preferredTarget (0) == output ? scratch : output, input, spare);
        splitLanes (setup, input, laneSpectra);

        const float* source = laneSpectra;
        for (int i = 0; i < count; ++i)
        {
            float* target = destination (preferredTarget (i), source, spare);
            Passes::backward (passes[i], source, target);
            source = target;
        }
    }

    //==============================================================================
    // Lane step. Block b covers k0 = 4b .. 4b + 3 (b = 0 .. N/32 - 1). With Z_j = W^(j k0) Y_j(k0):
    //     A = X(k0)          = Z0 + Z1 + Z2 + Z3
    //     B = X(N/4 + k0)    = Z0 - i Z1 - Z2 + i Z3
    //     C = X(N/2 - k0)    = conj (Z0 - Z1 + Z2 - Z3)
    //     D = X(N/4 - k0)    = conj (Z0 + i Z1 - Z2 - i Z3)
    // A and B fill aligned groups of four bins in ascending order. C and D run downwards, and
    // the aligned group of bins just below those of block b takes lane 0 of block b + 1: each
    // such group is written one block late (the last one with the k0 = N/8 terms).

    static void combineLanes (const PffftSetup& setup, const float* v, float* out) noexcept
    {
        const int N = setup.size;
        const int n = N / 4;
        const int blocks = N / 32;
        const float* twiddles = setup.laneTwiddles;

        V previousCr {}, previousCi {}, previousDr {}, previousDi {};

        for (int b = 0; b < blocks; ++b)
        {
            const int base = 8 * b;
            V r0, i0;

            if (b == 0)
            {
                r0 = load (v, 0); // Y_j(0) is real
                i0 = V::splat (0.0f);
            }
            else
            {
                r0 = load (v, base - 1);
                i0 = load (v, base);
            }

            V r1 = load (v, base + 1), i1 = load (v, base + 2);
            V r2 = load (v, base + 3), i2 = load (v, base + 4);
            V r3 = load (v, base + 5), i3 = load (v, base + 6);

            V::transpose (r0, r1, r2, r3);
            V::transpose (i0, i1, i2, i3);

            const float* w = twiddles + 24 * b;
            twiddle (r1, i1, V::load (w), V::load (w + 4));
            twiddle (r2, i2, V::load (w + 8), V::load (w + 12));
            twiddle (r3, i3, V::load (w + 16), V::load (w + 20));

            const V s02r = r0 + r2, s02i = i0 + i2, d02r = r0 - r2, d02i = i0 - i2;
            const V s13r = r1 + r3, s13i = i1 + i3, d13r = r1 - r3, d13i = i1 - i3;

            const V ar = s02r + s13r, ai = s02i + s13i;
            const V br = d02r + d13i, bi = d02i - d13r;
            const V cr = s02r - s13r, ci = s13i - s02i;
            const V dr = d02r - d13i, di = V::splat (0.0f) - d02i - d13r;

            storeInterleaved (out + 8 * b, ar, ai);
            storeInterleaved (out + N / 2 + 8 * b, br, bi);

            if (b == 0)
                out[1] = V::lane (cr, 0); // X(N/2), real
            else
            {
                storeInterleaved (out + N - 8 * b, V::reverseJoin (cr, previousCr), V::reverseJoin (ci, previousCi));
                storeInterleaved (out + N / 2 - 8 * b, V::reverseJoin (dr, previousDr),
                                  V::reverseJoin (di, previousDi));
            }

            previousCr = cr;
            previousCi = ci;
            previousDr = dr;
            previousDi = di;
        }

        // k0 = N/8: the lane spectra are real there, y_j = Y_j(N/8).
        const V last = load (v, n - 1);
        const float y0 = V::lane (last, 0), y1 = V::lane (last, 1), y2 = V::lane (last, 2), y3 = V::lane (last, 3);
        const float difference = sqrtHalf * (y1 - y3), sum = sqrtHalf * (y1 + y3);

        const V eighthRe = V::splat (y0 + difference), eighthIm = V::splat (-(sum + y2));          // X(N/8)
        const V threeEighthsRe = V::splat (y0 - difference), threeEighthsIm = V::splat (y2 - sum); // X(3N/8)

        storeInterleaved (out + N - 8 * blocks, V::reverseJoin (threeEighthsRe, previousCr),
                          V::reverseJoin (threeEighthsIm, previousCi));
        storeInterleaved (out + N / 2 - 8 * blocks, V::reverseJoin (eighthRe, previousDr),
                          V::reverseJoin (eighthIm, previousDi));
    }

    // The inverse of combineLanes, unnormalised: it writes 4 Y_j, so that the backward passes
    // (which multiply by N/4) return N times the sequence.
    //     4 Z0 = A + B + C' + D',  4 Z1 = A + i B - C' - i D',
    //     4 Z2 = A - B + C' - D',  4 Z3 = A - i B - C' + i D'
    // with C' = X(N/2 + k0) = conj X(N/2 - k0) and D' = X(3N/4 + k0) = conj X(N/4 - k0).
    static void splitLanes (const PffftSetup& setup, const float* in, float* v) noexcept
    {
        const int N = setup.size;
        const int n = N / 4;
        const int blocks = N / 32;
        const float* twiddles = setup.laneTwiddles;

        for (int b = 0; b < blocks; ++b)
        {
            const int base = 8 * b;
            V ar, ai, br, bi, cr, ci, dr, di;
            loadInterleaved (in + 8 * b, ar, ai);
            loadInterleaved (in + N / 2 + 8 * b, br, bi);

            V cCurrentR, cCurrentI, cPreviousR, cPreviousI;
            loadInterleaved (in + N - 8 * b - 8, cCurrentR, cCurrentI);
            if (b == 0)
            {
                ai = V::withFirstLaneZero (ai); // in[1] holds X(N/2), not Im X(0)
                cPreviousR = V::splat (in[1]);
                cPreviousI = V::splat (0.0f);
            }
            else
            {
                loadInterleaved (in + N - 8 * b, cPreviousR, cPreviousI);
            }
            cr = V::reverseJoin (cPreviousR, cCurrentR);
            ci = V::reverseJoin (cPreviousI, cCurrentI);

            V dCurrentR, dCurrentI, dPreviousR, dPreviousI;
            loadInterleaved (in + N / 2 - 8 * b - 8, dCurrentR, dCurrentI);
            loadInterleaved (in + N / 2 - 8 * b, dPreviousR, dPreviousI);
            dr = V::reverseJoin (dPreviousR, dCurrentR);
            di = V::reverseJoin (dPreviousI, dCurrentI);

            // C and D hold X(N/2 - k0) and X(N/4 - k0); their conjugates enter the sums.
            const V sACr = ar + cr, sACi = ai - ci, dACr = ar - cr, dACi = ai + ci;
            const V sBDr = br + dr, sBDi = bi - di, dBDr = br - dr, dBDi = bi + di;

            V r0 = sACr + sBDr, i0 = sACi + sBDi;
            V r2 = sACr - sBDr, i2 = sACi - sBDi;
            V r1 = dACr - dBDi, i1 = dACi + dBDr;
            V r3 = dACr + dBDi, i3 = dACi - dBDr;

            const float* w = twiddles + 24 * b;
            twiddleConjugate (r1, i1, V::load (w), V::load (w + 4));
            twiddleConjugate (r2, i2, V::load (w + 8), V::load (w + 12));
            twiddleConjugate (r3, i3, V::load (w + 16), V::load (w + 20));

            V::transpose (r0, r1, r2, r3);
            V::transpose (i0, i1, i2, i3);

            if (b == 0)
                store (v, 0, r0);
            else
            {
                store (v, base - 1, r0);
                store (v, base, i0);
            }
            store (v, base + 1, r1);
            store (v, base + 2, i1);
            store (v, base + 3, r2);
            store (v, base + 4, i2);
            store (v, base + 5, r3);
            store (v, base + 6, i3);
        }

        // k0 = N/8 from P = X(N/8) and Q = X(3N/8).
        const float pr = in[N / 4], pi = in[N / 4 + 1];
        const float qr = in[3 * N / 4], qi = in[3 * N / 4 + 1];
        const float difference = pr - qr, sum = pi + qi;
        alignas (16) const float y[4] = { 2.0f * (pr + qr), sqrtTwo * (difference - sum), 2.0f * (qi - pi),
                                          sqrtTwo * (-difference - sum) };
        store (v, n - 1, V::load (y));
    }

    /** (re, im) *= (c + i s) */
    static void twiddle (V& re, V& im, const V& c, const V& s) noexcept
    {
        const V r = re * c - im * s;
        im = re * s + im * c;
        re = r;
    }

    /** (re, im) *= (c - i s) */
    static void twiddleConjugate (V& re, V& im, const V& c, const V& s) noexcept
    {
        const V r = re * c + im * s;
        im = im * c - re * s;
        re = r;
    }

    static void storeInterleaved (float* p, const V& re, const V& im) noexcept
    {
        V lo, hi;
        V::interleave (re, im, lo, hi);
        V::store (p, lo);
        V::store (p + 4, hi);
    }

    static void loadInterleaved (const float* p, V& re, V& im) noexcept
    {
        V::deinterleave (V::load (p), V::load (p + 4), re, im);
    }
};

} // namespace pffft
