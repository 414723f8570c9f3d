#pragma once

// Two general passes of the real transforms in one sweep over the data. Part of the passes
// compiled once per instruction set: see FFTRealTransformPasses.h.

#ifndef TA_FFT_PASSES_NAMESPACE
 #error "define TA_FFT_PASSES_NAMESPACE before including this file"
#endif

#include "ta_juce_helpers/fft/FFTPassLanes.h"
#include "ta_juce_helpers/fft/FFTRealTransform.h"

namespace TA_FFT_PASSES_NAMESPACE
{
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
}
