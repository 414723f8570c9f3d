#pragma once

// The passes of the real transforms, specialised by length and written for V-lane vectors.
// Included only by the FFTRealTransform*.cpp files: each compiles them for one instruction
// set, inside its own namespace, so that no two copies share a symbol.
//
// Every output value is computed by exactly the operations, operands and order of the
// transform's definition (FFTRealTransform.h); what differs from a plain loop is only which
// independent values are computed together or first:
//  - lanes of a vector compute consecutive indices i of one block;
//  - passes 1, 2 and 3 run together through the bit-reversal table, tile by tile, with the
//    values in between in registers; so do two general passes whose twiddles both come from
//    the cosine table (FusedPasses);
//  - a pass's twiddle pairs are gathered once into a small local table (from the cosine
//    table, or by running the oscillator recurrence from (1, 0) as every block would) and
//    used for all its blocks: every block of a pass starts its oscillator from (1, 0), so
//    each block's i-th pair is the same value.
// Requires -ffp-contract=off (set for the whole build).

#ifndef TA_FFT_PASSES_NAMESPACE
 #error "define TA_FFT_PASSES_NAMESPACE before including this file"
#endif

#include "ta_juce_helpers/fft/FFTRealTransform.h"

#include <cstring>

namespace TA_FFT_PASSES_NAMESPACE
{
template <int V> struct VectorOf;
template <> struct VectorOf<1> { typedef double type; };
template <> struct VectorOf<2> { typedef double type __attribute__ ((vector_size (16))); };
template <> struct VectorOf<4> { typedef double type __attribute__ ((vector_size (32))); };
template <> struct VectorOf<8> { typedef double type __attribute__ ((vector_size (64))); };

template <int V>
struct Lanes
{
    using Vec = typename VectorOf<V>::type;

    static inline __attribute__ ((always_inline)) Vec load (const double* p) noexcept
    {
        Vec v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    static inline __attribute__ ((always_inline)) void store (double* p, Vec v) noexcept
    {
        std::memcpy (p, &v, sizeof (v));
    }

    static inline __attribute__ ((always_inline)) Vec reversed (Vec v) noexcept
    {
        if constexpr (V == 1)
            return v;
        else if constexpr (V == 2)
            return __builtin_shufflevector (v, v, 1, 0);
        else if constexpr (V == 4)
            return __builtin_shufflevector (v, v, 3, 2, 1, 0);
        else
            return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0);
    }

    /** The V values p[-(V-1)] .. p[0], lane j holding p[-j]. */
    static inline __attribute__ ((always_inline)) Vec loadDown (const double* p) noexcept
    {
        return reversed (load (p - (V - 1)));
    }

    /** Stores lane j at p[-j]. */
    static inline __attribute__ ((always_inline)) void storeDown (double* p, Vec v) noexcept
    {
        store (p - (V - 1), reversed (v));
    }
};

/** Twiddle pairs of a pass whose table step is 1: c = cos[i], s = cos[d - i]. */
struct UnitTableTwiddles
{
    const double* cosTable;
    int d;

    double c (int i) const noexcept { return cosTable[i]; }
    double s (int i) const noexcept { return cosTable[d - i]; }

    template <int V> typename Lanes<V>::Vec cv (int i) const noexcept { return Lanes<V>::load (cosTable + i); }
    template <int V> typename Lanes<V>::Vec sv (int i) const noexcept { return Lanes<V>::loadDown (cosTable + d - i); }
};

/** Twiddle pairs gathered into local arrays for the indices from base on. */
struct GatheredTwiddles
{
    const double* cs;
    const double* sn;
    int base;

    double c (int i) const noexcept { return cs[i - base]; }
    double s (int i) const noexcept { return sn[i - base]; }

    template <int V> typename Lanes<V>::Vec cv (int i) const noexcept { return Lanes<V>::load (cs + (i - base)); }
    template <int V> typename Lanes<V>::Vec sv (int i) const noexcept { return Lanes<V>::load (sn + (i - base)); }
};

//==============================================================================
// Forward

/** Butterflies i = i0 .. i1 - 1 of one forward block (S and O point at the block). */
template <int V, int d, class Twiddles>
static inline __attribute__ ((always_inline))
void forwardButterflies (const double* __restrict S, double* __restrict O, int i0, int i1, const Twiddles& tw) noexcept
{
    using L = Lanes<V>;
    int i = i0;
    for (; i < i1 && (i % V) != 0; ++i)
    {
        const double c = tw.c (i), s = tw.s (i);
        const double u = S[2 * d + i] * c - S[3 * d + i] * s;
        O[i] = S[i] + u;
        O[2 * d - i] = S[i] - u;
        const double w = S[2 * d + i] * s + S[3 * d + i] * c;
        O[2 * d + i] = w + S[d + i];
        O[4 * d - i] = w - S[d + i];
    }
    for (; i < i1; i += V)
    {
        const auto c = tw.template cv<V> (i), s = tw.template sv<V> (i);
        const auto a = L::load (S + 2 * d + i), b = L::load (S + 3 * d + i);
        const auto si = L::load (S + i), sd = L::load (S + d + i);
        const auto u = a * c - b * s;
        L::store (O + i, si + u);
        L::storeDown (O + 2 * d - i, si - u);
        const auto w = a * s + b * c;
        L::store (O + 2 * d + i, w + sd);
        L::storeDown (O + 4 * d - i, w - sd);
    }
}

template <int d>
static inline __attribute__ ((always_inline))
void forwardBlockEdges (const double* __restrict S, double* __restrict O) noexcept
{
    O[0] = S[0] + S[2 * d];
    O[2 * d] = S[0] - S[2 * d];
    O[d] = S[d];
    O[3 * d] = S[3 * d];
}

//==============================================================================
// Inverse

template <int V, int d, class Twiddles>
static inline __attribute__ ((always_inline))
void inverseButterflies (const double* __restrict S, double* __restrict O, int i0, int i1, const Twiddles& tw) noexcept
{
    using L = Lanes<V>;
    int i = i0;
    for (; i < i1 && (i % V) != 0; ++i)
    {
        O[i] = S[i] + S[2 * d - i];
        O[d + i] = S[2 * d + i] - S[4 * d - i];
        const double c = tw.c (i), s = tw.s (i);
        const double vr = S[i] - S[2 * d - i];
        const double vi = S[2 * d + i] + S[4 * d - i];
        O[2 * d + i] = vr * c + vi * s;
        O[3 * d + i] = vi * c - vr * s;
    }
    for (; i < i1; i += V)
    {
        const auto si = L::load (S + i), sm = L::loadDown (S + 2 * d - i);
        const auto a = L::load (S + 2 * d + i), am = L::loadDown (S + 4 * d - i);
        L::store (O + i, si + sm);
        L::store (O + d + i, a - am);
        const auto c = tw.template cv<V> (i), s = tw.template sv<V> (i);
        const auto vr = si - sm;
        const auto vi = a + am;
        L::store (O + 2 * d + i, vr * c + vi * s);
        L::store (O + 3 * d + i, vi * c - vr * s);
    }
}

template <int d>
static inline __attribute__ ((always_inline))
void inverseBlockEdges (const double* __restrict S, double* __restrict O) noexcept
{
    O[0] = S[0] + S[2 * d];
    O[2 * d] = S[0] - S[2 * d];
    O[d] = S[d] * 2.0;
    O[3 * d] = S[3 * d] * 2.0;
}

//==============================================================================
/** One general pass p (3 .. L2 - 1) of length 2^L2, in either direction. */
template <int V, int L2, int P, bool isForward>
struct GeneralPass
{
    static constexpr int N = 1 << L2;
    static constexpr int C = N / 4 < 1024 ? N / 4 : 1024;
    static constexpr int d = 1 << (P - 1);
    static constexpr int numBlocks = N / (4 * d);
    static constexpr bool fromOscillator = P >= 12;
    static constexpr int t = fromOscillator ? 0 : C / d;     // table step
    static constexpr int chunk = d < 512 ? d : 512;          // twiddles gathered at a time

    // Lanes for this pass: the widest that leaves few indices to the scalar start (1 .. W-1).
    static constexpr int W = d >= 4 * V ? V : (d / 4 >= 2 ? d / 4 : 2);

    template <class Twiddles>
    static inline __attribute__ ((always_inline))
    void blockButterflies (const double* __restrict S, double* __restrict O, int b, int i0, int i1, const Twiddles& tw) noexcept
    {
        if constexpr (isForward)
            forwardButterflies<W, d> (S + b * 4 * d, O + b * 4 * d, i0, i1, tw);
        else
            inverseButterflies<W, d> (S + b * 4 * d, O + b * 4 * d, i0, i1, tw);
    }

    template <class Twiddles>
    static inline __attribute__ ((always_inline))
    void butterflies (const double* __restrict S, double* __restrict O, int i0, int i1, const Twiddles& tw) noexcept
    {
        for (int b = 0; b < numBlocks; ++b)
            blockButterflies (S, O, b, i0, i1, tw);
    }

    static void run (const double* __restrict S, double* __restrict O, const FFTKernelView& kernel) noexcept
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            if constexpr (isForward)
                forwardBlockEdges<d> (S + b * 4 * d, O + b * 4 * d);
            else
                inverseBlockEdges<d> (S + b * 4 * d, O + b * 4 * d);
        }

        if constexpr (fromOscillator)
        {
            // Every block starts the oscillator at (1, 0) and advances it once before each
            // use, so the pairs are the same for every block: run the recurrence once, a
            // chunk at a time, and use each chunk for all blocks. The recurrence is a serial
            // chain, so the next chunk's is woven into the first block's butterflies of the
            // current chunk, where the processor runs the two side by side.
            FFTOscillator<double>& osc = kernel.oscillators[P - 12];
            const double sc = osc.m_step[0], ss = osc.m_step[1];
            double rc = 1.0, rs = 0.0;
            alignas (64) double cs[2][chunk];
            alignas (64) double sn[2][chunk];

            auto advance = [&] (double* c, double* s, int base, int from, int to)
            {
                for (int i = from; i < to; ++i)
                {
                    const double nc = rc * sc - rs * ss;
                    const double ns = rc * ss + rs * sc;
                    rc = nc;
                    rs = ns;
                    c[i - base] = rc;
                    s[i - base] = rs;
                }
            };

            advance (cs[0], sn[0], 0, 1, chunk);

            for (int base = 0, k = 0; base < d; base += chunk, k ^= 1)
            {
                const int i0 = base == 0 ? 1 : base, end = base + chunk;
                const bool more = end < d;
                const GatheredTwiddles tw { cs[k], sn[k], base };
                double* nextC = cs[k ^ 1];
                double* nextS = sn[k ^ 1];

                const int firstVector = (i0 + W - 1) / W * W;
                blockButterflies (S, O, 0, i0, firstVector, tw);
                int next = end;
                for (int i = firstVector; i < end; i += W)
                {
                    blockButterflies (S, O, 0, i, i + W, tw);
                    if (more)
                    {
                        advance (nextC, nextS, end, next, next + W);
                        next += W;
                    }
                }
                if (more)
                    advance (nextC, nextS, end, next, end + chunk);

                for (int b = 1; b < numBlocks; ++b)
                    blockButterflies (S, O, b, i0, end, tw);
            }

            osc.m_rotation[0] = rc;
            osc.m_rotation[1] = rs;
        }
        else if constexpr (t == 1)
        {
            butterflies (S, O, 1, d, UnitTableTwiddles { kernel.cosTable, d });
        }
        else
        {
            alignas (64) double cs[d];
            alignas (64) double sn[d];
            cs[0] = sn[0] = 0.0;
            for (int i = 1; i < d; ++i)
            {
                cs[i] = kernel.cosTable[i * t];
                sn[i] = kernel.cosTable[(d - i) * t];
            }
            butterflies (S, O, 1, d, GatheredTwiddles { cs, sn, 0 });
        }
    }
};

//==============================================================================
/** Passes P and P + 1 in one sweep, both with table twiddles (P + 1 <= 11).

    A block of pass P + 1 (8d values, d = 2^(P-1)) holds two blocks of pass P. For each
    i in 1 .. d-1 the butterflies i of pass P in both blocks and the butterflies i and 2d - i
    of pass P + 1 read and write the same eight values, so they run together and the values
    in between stay in registers. Pass P + 1's pair at 2d - i is its pair at i swapped (both
    are entries of the cosine table). Index 0 of pass P with index d of pass P + 1 is the
    edge unit. Every value is computed by its own pass's operations, in their order.
*/
template <int V, int L2, int P, bool isForward>
struct FusedPasses
{
    static constexpr int N = 1 << L2;
    static constexpr int C = N / 4 < 1024 ? N / 4 : 1024;
    static constexpr int d = 1 << (P - 1);
    static constexpr int numBlocks = N / (8 * d);
    static constexpr int t1 = C / d;          // table step of pass P
    static constexpr int t2 = C / (2 * d);    // table step of pass P + 1
    static_assert (P + 1 <= 11 && t2 >= 1, "fused passes use table twiddles");
    static constexpr int W = d >= 4 * V ? V : (d / 4 >= 2 ? d / 4 : 2);

    struct Twiddles
    {
        alignas (64) double c1[d];   // pass P at i
        alignas (64) double s1[d];
        alignas (64) double c2[d];   // pass P + 1 at i
        alignas (64) double s2[d];
    };

    template <int L>
    static inline __attribute__ ((always_inline))
    void forwardUnit (const double* __restrict S, double* __restrict O, int i, const Twiddles& tw) noexcept
    {
        using X = Lanes<L>;
        using T = typename X::Vec;
        const T c1 = X::load (tw.c1 + i), s1 = X::load (tw.s1 + i);
        const T c2 = X::load (tw.c2 + i), s2 = X::load (tw.s2 + i);

        // Pass P, first block: PA[i], PA[2d - i], PA[2d + i], PA[4d - i].
        const T a0 = X::load (S + i), a1 = X::load (S + d + i), a2 = X::load (S + 2 * d + i), a3 = X::load (S + 3 * d + i);
        const T uA = a2 * c1 - a3 * s1;
        const T pAi = a0 + uA, pAm = a0 - uA;
        const T wA = a2 * s1 + a3 * c1;
        const T pAp = wA + a1, pAq = wA - a1;

        // Pass P, second block (from 4d on).
        const T b0 = X::load (S + 4 * d + i), b1 = X::load (S + 5 * d + i), b2 = X::load (S + 6 * d + i), b3 = X::load (S + 7 * d + i);
        const T uB = b2 * c1 - b3 * s1;
        const T pBi = b0 + uB, pBm = b0 - uB;
        const T wB = b2 * s1 + b3 * c1;
        const T pBp = wB + b1, pBq = wB - b1;

        // Pass P + 1 at i.
        const T u = pBi * c2 - pBp * s2;
        X::store (O + i, pAi + u);
        X::storeDown (O + 4 * d - i, pAi - u);
        const T w = pBi * s2 + pBp * c2;
        X::store (O + 4 * d + i, w + pAp);
        X::storeDown (O + 8 * d - i, w - pAp);

        // Pass P + 1 at 2d - i, whose pair is (s2, c2).
        const T u2 = pBm * s2 - pBq * c2;
        X::storeDown (O + 2 * d - i, pAm + u2);
        X::store (O + 2 * d + i, pAm - u2);
        const T w2 = pBm * c2 + pBq * s2;
        X::storeDown (O + 6 * d - i, w2 + pAq);
        X::store (O + 6 * d + i, w2 - pAq);
    }

    static inline __attribute__ ((always_inline))
    void forwardEdge (const double* __restrict S, double* __restrict O, double cm) noexcept
    {
        const double pA0 = S[0] + S[2 * d], pA2d = S[0] - S[2 * d], pAd = S[d], pA3d = S[3 * d];
        const double pB0 = S[4 * d] + S[6 * d], pB2d = S[4 * d] - S[6 * d], pBd = S[5 * d], pB3d = S[7 * d];
        O[0] = pA0 + pB0;
        O[4 * d] = pA0 - pB0;
        O[2 * d] = pA2d;
        O[6 * d] = pB2d;
        const double u = pBd * cm - pB3d * cm;   // pass P + 1 at d: pair (cm, cm)
        O[d] = pAd + u;
        O[3 * d] = pAd - u;
        const double w = pBd * cm + pB3d * cm;
        O[5 * d] = w + pA3d;
        O[7 * d] = w - pA3d;
    }

    template <int L>
    static inline __attribute__ ((always_inline))
    void inverseUnit (const double* __restrict S, double* __restrict O, int i, const Twiddles& tw) noexcept
    {
        using X = Lanes<L>;
        using T = typename X::Vec;
        const T c1 = X::load (tw.c1 + i), s1 = X::load (tw.s1 + i);
        const T c2 = X::load (tw.c2 + i), s2 = X::load (tw.s2 + i);

        // Pass P + 1 at i: R[i], R[2d + i], R[4d + i], R[6d + i].
        const T x0 = X::load (S + i), x1 = X::loadDown (S + 4 * d - i);
        const T x2 = X::load (S + 4 * d + i), x3 = X::loadDown (S + 8 * d - i);
        const T ri = x0 + x1;
        const T r2di = x2 - x3;
        const T vr = x0 - x1, vi = x2 + x3;
        const T r4di = vr * c2 + vi * s2;
        const T r6di = vi * c2 - vr * s2;

        // Pass P + 1 at 2d - i, pair (s2, c2): R[2d - i], R[4d - i], R[6d - i], R[8d - i].
        const T y0 = X::loadDown (S + 2 * d - i), y1 = X::load (S + 2 * d + i);
        const T y2 = X::loadDown (S + 6 * d - i), y3 = X::load (S + 6 * d + i);
        const T rm = y0 + y1;
        const T r4dm = y2 - y3;
        const T vr2 = y0 - y1, vi2 = y2 + y3;
        const T r6dm = vr2 * s2 + vi2 * c2;
        const T r8dm = vi2 * s2 - vr2 * c2;

        // Pass P at i, first block (R[0 .. 4d)).
        X::store (O + i, ri + rm);
        X::store (O + d + i, r2di - r4dm);
        const T vrA = ri - rm, viA = r2di + r4dm;
        X::store (O + 2 * d + i, vrA * c1 + viA * s1);
        X::store (O + 3 * d + i, viA * c1 - vrA * s1);

        // Pass P at i, second block (R[4d .. 8d)).
        X::store (O + 4 * d + i, r4di + r6dm);
        X::store (O + 5 * d + i, r6di - r8dm);
        const T vrB = r4di - r6dm, viB = r6di + r8dm;
        X::store (O + 6 * d + i, vrB * c1 + viB * s1);
        X::store (O + 7 * d + i, viB * c1 - vrB * s1);
    }

    static inline __attribute__ ((always_inline))
    void inverseEdge (const double* __restrict S, double* __restrict O, double cm) noexcept
    {
        const double r0 = S[0] + S[4 * d], r4d = S[0] - S[4 * d];
        const double r2d = S[2 * d] * 2.0, r6d = S[6 * d] * 2.0;
        const double rd = S[d] + S[3 * d];                 // pass P + 1 at d: pair (cm, cm)
        const double r3d = S[5 * d] - S[7 * d];
        const double vr = S[d] - S[3 * d], vi = S[5 * d] + S[7 * d];
        const double r5d = vr * cm + vi * cm;
        const double r7d = vi * cm - vr * cm;

        O[0] = r0 + r2d;
        O[2 * d] = r0 - r2d;
        O[d] = rd * 2.0;
        O[3 * d] = r3d * 2.0;
        O[4 * d] = r4d + r6d;
        O[6 * d] = r4d - r6d;
        O[5 * d] = r5d * 2.0;
        O[7 * d] = r7d * 2.0;
    }

    static void run (const double* __restrict S, double* __restrict O, const FFTKernelView& kernel) noexcept
    {
        Twiddles tw;
        tw.c1[0] = tw.s1[0] = tw.c2[0] = tw.s2[0] = 0.0;
        for (int i = 1; i < d; ++i)
        {
            tw.c1[i] = kernel.cosTable[i * t1];
            tw.s1[i] = kernel.cosTable[(d - i) * t1];
            tw.c2[i] = kernel.cosTable[i * t2];
            tw.s2[i] = kernel.cosTable[(2 * d - i) * t2];
        }
        const double cm = kernel.cosTable[d * t2];

        for (int b = 0; b < numBlocks; ++b)
        {
            const double* Sb = S + b * 8 * d;
            double* Ob = O + b * 8 * d;

            if constexpr (isForward)
                forwardEdge (Sb, Ob, cm);
            else
                inverseEdge (Sb, Ob, cm);

            int i = 1;
            for (; i < W; ++i)
            {
                if constexpr (isForward)
                    forwardUnit<1> (Sb, Ob, i, tw);
                else
                    inverseUnit<1> (Sb, Ob, i, tw);
            }
            for (; i < d; i += W)
            {
                if constexpr (isForward)
                    forwardUnit<W> (Sb, Ob, i, tw);
                else
                    inverseUnit<W> (Sb, Ob, i, tw);
            }
        }
    }
};

//==============================================================================
template <int V, int L2>
struct Transform
{
    static constexpr int N = 1 << L2;
    static constexpr int q = N / 4;
    static constexpr double h = 0.7071067811865476;   // sqrt (2.0) * 0.5: the double nearest sqrt(2)/2

    // The general passes run as sweeps over the data: two passes fused where both take their
    // twiddles from the table (FusedPasses), single passes otherwise. Sweeps alternate between
    // the two arrays so that the last one writes the result.
    static constexpr int lastTablePass = L2 - 1 < 11 ? L2 - 1 : 11;

    // Passes 1, 2 and 3 run together through the bit-reversal tiles (forwardFirstPasses,
    // inverseLastPasses); the sweeps cover passes 4 and up.

    // Forward sweeps, from pass 4 up; a sweep starting at pass p covers 1 or 2 passes.
    static constexpr int forwardSweepSize (int p) noexcept     { return p + 1 <= lastTablePass ? 2 : 1; }
    static constexpr int forwardSweepsFrom (int p) noexcept    { return p > L2 - 1 ? 0 : 1 + forwardSweepsFrom (p + forwardSweepSize (p)); }

    /** The output of the forward sweep starting at pass p (the last sweep writes f). */
    static double* forwardOut (int p, double* f, double* W) noexcept { return (forwardSweepsFrom (p) - 1) % 2 == 0 ? f : W; }

    /** The output of passes 1 to 3: what the sweep at pass 4 reads. */
    static double* firstPassesOut (double* f, double* W) noexcept { return forwardSweepsFrom (4) % 2 == 0 ? f : W; }

    // Inverse sweeps, from pass L2 - 1 down; a sweep whose top pass is p covers 1 or 2 passes.
    static constexpr int inverseSweepSize (int p) noexcept     { return p <= 11 && p - 1 >= 4 ? 2 : 1; }
    static constexpr int inverseSweepsFrom (int p) noexcept    { return p < 4 ? 0 : 1 + inverseSweepsFrom (p - inverseSweepSize (p)); }

    /** The output of the inverse sweep whose top pass is p: the last one writes W, which
        passes 3, 2 and 1 then read to write x. */
    static double* inverseOut (int p, double* x, double* W) noexcept { return inverseSweepsFrom (p) % 2 == 1 ? W : x; }

    // Passes 1 and 2 (and 2 and 1 of the inverse) visit the radix-4 groups g, whose four
    // values lie at r, r + q, r + 2q, r + 3q with r = bitReversal[g]: one side of the pass is
    // scattered over the whole array. The groups are independent, so they are visited in
    // tiles: with m = L2 - 2 bits of g and g = (hi << (m - a)) | (mid << a) | lo, a tile is one
    // value of mid with all 2^a x 2^a values of hi and lo. Its scattered values then form 4 x 2^a
    // runs of 2^a consecutive elements (r = bitReversal[(mid << a) | lo] + reverse (hi)),
    // which are copied through a local buffer whole, run by run.
    static constexpr int groupBits = L2 - 2;
    static constexpr int tileBits = L2 >= 12 ? 4 : 3;
    static constexpr int side = 1 << tileBits;
    static constexpr int midCount = 1 << (groupBits - 2 * tileBits);
    static constexpr int rowStride = side + 1;   // keeps the rows of the local buffer off one cache set

    static constexpr int reversedTileIndex (int v) noexcept
    {
        int r = 0;
        for (int bit = 0; bit < tileBits; ++bit)
            r |= ((v >> bit) & 1) << (tileBits - 1 - bit);
        return r;
    }

    /** Run starts of a tile: bitReversal[(mid << a) | lo] for lo = 0 .. 2^a - 1. */
    static inline __attribute__ ((always_inline))
    void tileRunStarts (const int32_t* __restrict bitReversal, int mid, int* runStart) noexcept
    {
        for (int lo = 0; lo < side; ++lo)
            runStart[lo] = bitReversal[(mid << tileBits) | lo];
    }

    // The inverse computes its tiles two groups at a time in the lanes of a pair: hi and
    // hi + 2^a / 2, whose buffer columns reverse (hi) and reverse (hi) + 1 are neighbours.
    // (The forward tile is left to the compiler, which does better there.)
    using Pair = typename VectorOf<2>::type;

    static inline __attribute__ ((always_inline)) Pair lowHalves (Pair a, Pair b) noexcept  { return __builtin_shufflevector (a, b, 0, 2); }
    static inline __attribute__ ((always_inline)) Pair highHalves (Pair a, Pair b) noexcept { return __builtin_shufflevector (a, b, 1, 3); }

    /** The pairs of pass 3 (d = 4, table step C/4) for i = 1 .. 3. */
    static void pass3Twiddles (const double* cosTable, double* c, double* sn) noexcept
    {
        constexpr int t = (N / 4 < 1024 ? N / 4 : 1024) / 4;
        c[0] = sn[0] = 0.0;
        for (int i = 1; i < 4; ++i)
        {
            c[i] = cosTable[i * t];
            sn[i] = cosTable[(4 - i) * t];
        }
    }

    static int firstGroupOf (int hi, int mid) noexcept { return (hi << (groupBits - tileBits)) | (mid << tileBits); }

    /** Passes 1, 2 and 3: pass 1's radix-4 groups g = 4m .. 4m + 3 are pass 2's blocks 2m and
        2m + 1, which are pass 3's block m. */
    static void forwardFirstPasses (const int32_t* __restrict bitReversal, const double* __restrict cosTable,
                                    const double* __restrict x, double* __restrict O) noexcept
    {
        double pass3Cos[4], pass3Sin[4];
        pass3Twiddles (cosTable, pass3Cos, pass3Sin);

        // tile[k][lo][j]: x[runStart[lo] + k q + j], the value of group hi with j = reverse (hi)
        alignas (64) double tile[4][side][rowStride];
        int runStart[side];

        for (int mid = 0; mid < midCount; ++mid)
        {
            tileRunStarts (bitReversal, mid, runStart);
            for (int k = 0; k < 4; ++k)
                for (int lo = 0; lo < side; ++lo)
                    std::memcpy (tile[k][lo], x + runStart[lo] + k * q, side * sizeof (double));

            for (int hi = 0; hi < side; ++hi)
            {
                const int j = reversedTileIndex (hi);
                double* o = O + 4 * firstGroupOf (hi, mid);

                for (int lo = 0; lo < side; lo += 4, o += 16)
                {
                    // Passes 1 and 2 for the two pass-2 blocks of one pass-3 block.
                    double T[16];
                    for (int block = 0; block < 2; ++block)
                    {
                        double S[8];
                        for (int half = 0; half < 2; ++half)
                        {
                            const int l = lo + 2 * block + half;
                            const double a0 = tile[0][l][j], a1 = tile[1][l][j];
                            const double a2 = tile[2][l][j], a3 = tile[3][l][j];
                            double* sv = S + 4 * half;
                            sv[1] = a0 - a2;
                            sv[3] = a1 - a3;
                            const double s0 = a0 + a2, s1 = a1 + a3;
                            sv[0] = s0 + s1;
                            sv[2] = s0 - s1;
                        }

                        double* t = T + 8 * block;
                        t[0] = S[0] + S[4];
                        t[4] = S[0] - S[4];
                        t[2] = S[2];
                        t[6] = S[6];
                        double v = (S[5] - S[7]) * h;
                        t[1] = S[1] + v;
                        t[3] = S[1] - v;
                        v = (S[5] + S[7]) * h;
                        t[5] = v + S[3];
                        t[7] = v - S[3];
                    }

                    // Pass 3 (d = 4).
                    o[0] = T[0] + T[8];
                    o[8] = T[0] - T[8];
                    o[4] = T[4];
                    o[12] = T[12];
                    for (int i = 1; i < 4; ++i)
                    {
                        const double u = T[8 + i] * pass3Cos[i] - T[12 + i] * pass3Sin[i];
                        o[i] = T[i] + u;
                        o[8 - i] = T[i] - u;
                        const double w = T[8 + i] * pass3Sin[i] + T[12 + i] * pass3Cos[i];
                        o[8 + i] = w + T[4 + i];
                        o[16 - i] = w - T[4 + i];
                    }
                }
            }
        }
    }

    /** Passes 3, 2 and 1 of the inverse: pass 3's block m gives pass 2's blocks 2m and 2m + 1,
        which give pass 1's groups 4m .. 4m + 3. */
    static void inverseLastPasses (const int32_t* __restrict bitReversal, const double* __restrict cosTable,
                                   const double* __restrict S, double* __restrict x) noexcept
    {
        double pass3Cos[4], pass3Sin[4];
        pass3Twiddles (cosTable, pass3Cos, pass3Sin);

        using L = Lanes<2>;

        alignas (64) double tile[4][side][rowStride];   // as in forwardFirstPasses
        int runStart[side];

        for (int mid = 0; mid < midCount; ++mid)
        {
            for (int hi = 0; hi < side / 2; ++hi)
            {
                const int j = reversedTileIndex (hi);
                const double* sA = S + 4 * firstGroupOf (hi, mid);
                const double* sB = S + 4 * firstGroupOf (hi + side / 2, mid);

                for (int lo = 0; lo < side; lo += 4, sA += 16, sB += 16)
                {
                    Pair s[16];
                    for (int e = 0; e < 16; e += 2)
                    {
                        const Pair a = L::load (sA + e), b = L::load (sB + e);
                        s[e] = lowHalves (a, b);
                        s[e + 1] = highHalves (a, b);
                    }

                    // Pass 3 (d = 4).
                    Pair R[16];
                    R[0] = s[0] + s[8];
                    R[8] = s[0] - s[8];
                    R[4] = s[4] * 2.0;
                    R[12] = s[12] * 2.0;
                    for (int i = 1; i < 4; ++i)
                    {
                        R[i] = s[i] + s[8 - i];
                        R[4 + i] = s[8 + i] - s[16 - i];
                        const Pair vr = s[i] - s[8 - i];
                        const Pair vi = s[8 + i] + s[16 - i];
                        R[8 + i] = vr * pass3Cos[i] + vi * pass3Sin[i];
                        R[12 + i] = vi * pass3Cos[i] - vr * pass3Sin[i];
                    }

                    // Passes 2 and 1 for each of the two pass-2 blocks.
                    for (int block = 0; block < 2; ++block)
                    {
                        const Pair* r = R + 8 * block;
                        Pair T[8];
                        T[0] = r[0] + r[4];
                        T[4] = r[0] - r[4];
                        T[2] = r[2] * 2.0;
                        T[6] = r[6] * 2.0;
                        T[1] = r[1] + r[3];
                        T[3] = r[5] - r[7];
                        const Pair vr = r[1] - r[3], vi = r[5] + r[7];
                        T[5] = (vr + vi) * h;
                        T[7] = (vi - vr) * h;

                        for (int half = 0; half < 2; ++half)
                        {
                            const Pair* t = T + 4 * half;
                            const int l = lo + 2 * block + half;
                            const Pair b0 = t[0] + t[2], b2 = t[0] - t[2];
                            const Pair b1 = t[1] * 2.0, b3 = t[3] * 2.0;
                            L::store (&tile[0][l][j], b0 + b1);
                            L::store (&tile[2][l][j], b0 - b1);
                            L::store (&tile[1][l][j], b2 + b3);
                            L::store (&tile[3][l][j], b2 - b3);
                        }
                    }
                }
            }

            tileRunStarts (bitReversal, mid, runStart);
            for (int k = 0; k < 4; ++k)
                for (int lo = 0; lo < side; ++lo)
                    std::memcpy (x + runStart[lo] + k * q, tile[k][lo], side * sizeof (double));
        }
    }

    template <int P>
    static void forwardSweeps (double* f, double* W, const FFTKernelView& kernel) noexcept
    {
        if constexpr (P <= L2 - 1)
        {
            double* out = forwardOut (P, f, W);
            const double* in = out == f ? W : f;
            if constexpr (forwardSweepSize (P) == 2)
                FusedPasses<V, L2, P, true>::run (in, out, kernel);
            else
                GeneralPass<V, L2, P, true>::run (in, out, kernel);
            forwardSweeps<P + forwardSweepSize (P)> (f, W, kernel);
        }
    }

    template <int P>
    static void inverseSweeps (const double* f, double* x, double* W, const FFTKernelView& kernel) noexcept
    {
        if constexpr (P >= 4)
        {
            double* out = inverseOut (P, x, W);
            const double* in = P == L2 - 1 ? f : (out == x ? W : x);
            if constexpr (inverseSweepSize (P) == 2)
                FusedPasses<V, L2, P - 1, false>::run (in, out, kernel);
            else
                GeneralPass<V, L2, P, false>::run (in, out, kernel);
            inverseSweeps<P - inverseSweepSize (P)> (f, x, W, kernel);
        }
    }

    static void forward (const FFTKernelView& kernel, double* f, const double* x) noexcept
    {
        forwardFirstPasses (kernel.bitReversal, kernel.cosTable, x, firstPassesOut (f, kernel.work));
        forwardSweeps<4> (f, kernel.work, kernel);
    }

    static void inverse (const FFTKernelView& kernel, const double* f, double* x) noexcept
    {
        inverseSweeps<L2 - 1> (f, x, kernel.work, kernel);
        inverseLastPasses (kernel.bitReversal, kernel.cosTable, kernel.work, x);
    }
};
}
