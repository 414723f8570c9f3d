/*
 * Runs one stage of the real transforms from S to O, two distinct arrays, over N / (4d) blocks of
 * 4d values, with d = 2^(P-1). Each block gets its edge indices 0, d, 2d and 3d from the edge
 * functions first, then butterflies i = 1 .. d-1. Forward butterflies write to mirrored places,
 * and inverse butterflies read from them. A Twiddles type gives the scalar pair by c(i) and s(i)
 * and V lanes by cv<V>(i) and sv<V>(i). The pairs come from the cosine table at step C/d, from the
 * table itself when that step is 1, or, from P = 12 on, from the pass's oscillator, run once and
 * shared by all blocks.
 */
#pragma once

// One general pass (3 .. L2 - 1) of the real transforms, with twiddles from the cosine table
// or an oscillator. Part of the passes compiled once per instruction set: see
// FFTRealTransformPasses.h.

#ifndef TA_FFT_PASSES_NAMESPACE
 #error "define TA_FFT_PASSES_NAMESPACE before including this file"
#endif

#include "ta_juce_helpers/fft/FFTPassLanes.h"
#include "ta_juce_helpers/fft/FFTRealTransform.h"

namespace TA_FFT_PASSES_NAMESPACE
{
//==============================================================================
// Forward

/** Butterflies i = i0 .. i1 - 1 of one forward block (S and O point at the block). */
template <int V, int d, class Twiddles>
static inline __attribute__ ((always_inline))
void forwardButterflies (const double* __restrict S, double* __restrict O, int i0, int i1, const Twiddles& tw) noexcept
{
    using L = Lanes<V>;
    int i = i0;
    // Scalar steps until i is a multiple of V, so the vector loop starts lane-aligned; that loop
    // then steps by V up to i1, which needs i1 to be a multiple of V, as every i1 passed here is.
    for (; i < i1 && (i % V) != 0; ++i)
    {
        const double c = tw.c (i), s = tw.s (i);
        // (u, w) is (S[2d + i], S[3d + i]) times (c, s) as complex numbers; adding and subtracting
        // it against S[i] and S[d + i] gives the four outputs, two of them at the mirrored indices
        // 2d - i and 4d - i.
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
        // Lane j belongs to index 2d - i - j, which falls as j rises, hence storeDown rather than
        // store.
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
    // Index 0 cannot go through the butterfly, which would write O[2d] both as 2d - 0 and 2d + 0;
    // with the pair (1, 0) its sum and difference stay at 0 and 2d, and d and 3d pass through
    // unchanged.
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
        // Each value is summed with and subtracted from its mirror; the difference (vr, vi) is
        // turned by (c, -s), the conjugate of the forward pair.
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
    // Each edge output is twice what the forward edges took in: S[0] + S[2d] gives back 2a from a
    // + b and a - b, and d and 3d are doubled to match.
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
    // For N = 1024 and P = 5: d = 16, giving 16 blocks of 64 values.
    static constexpr int numBlocks = N / (4 * d);
    static constexpr bool fromOscillator = P >= 12;
    // t is whole for every P <= 11, since d <= N/4 and d <= 1024 make d <= C.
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
        // The butterflies write only i, 2d - i, 2d + i and 4d - i for i in 1 .. d-1, which never
        // meet 0, d, 2d or 3d.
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
            // For P = 12, d = 2048 and oscillator 0 steps by (pi/2)/2048, the same angle per index
            // as the table pairs of lower passes; each later oscillator halves the step as d
            // doubles.
            const double sc = osc.m_step[0], ss = osc.m_step[1];
            double rc = 1.0, rs = 0.0;
            alignas (64) double cs[2][chunk];
            alignas (64) double sn[2][chunk];

            // Multiplies (rc, rs) by the step once per index and stores the pair of index i at i -
            // base, so index i ends at angle i times the step.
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

            // Entry 0 of the first chunk stays unwritten, as index 0 is a block edge and no
            // butterfly asks for it.
            advance (cs[0], sn[0], 0, 1, chunk);

            for (int base = 0, k = 0; base < d; base += chunk, k ^= 1)
            {
                // Buffer k holds this chunk's pairs while the other receives the next chunk's, at
                // base end; more is false on the last chunk, so nothing is made past index d - 1.
                const int i0 = base == 0 ? 1 : base, end = base + chunk;
                const bool more = end < d;
                const GatheredTwiddles tw { cs[k], sn[k], base };
                double* nextC = cs[k ^ 1];
                double* nextS = sn[k ^ 1];

                // With W = 8, the first chunk runs 1 .. 7 scalar, then 63 vector steps that make
                // 504 of the next chunk's 512 pairs, and the last 8 come after the loop. Later
                // chunks start aligned, so their 64 steps make all 512 and the tail call does
                // nothing.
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

                // The other blocks reuse this chunk's pairs, complete by now, since the recurrence
                // is identical for every block.
                for (int b = 1; b < numBlocks; ++b)
                    blockButterflies (S, O, b, i0, end, tw);
            }

            // Leaves the oscillator's rotation at the pair of index d - 1, the last one made.
            osc.m_rotation[0] = rc;
            osc.m_rotation[1] = rs;
        }
        else if constexpr (t == 1)
        {
            // With step 1 the gather would copy cosTable[i] and cosTable[d - i] unchanged, so the
            // table and d are handed over instead.
            butterflies (S, O, 1, d, UnitTableTwiddles { kernel.cosTable, d });
        }
        else
        {
            alignas (64) double cs[d];
            alignas (64) double sn[d];
            cs[0] = sn[0] = 0.0;
            for (int i = 1; i < d; ++i)
            {
                // For N = 1024 (C = 256) and P = 5, t = 16: cs[i] = cos(16i * (pi/2)/256) = cos(i
                // pi/32) and sn[i] = cos((16 - i) pi/32) = sin(i pi/32).
                cs[i] = kernel.cosTable[i * t];
                sn[i] = kernel.cosTable[(d - i) * t];
            }
            butterflies (S, O, 1, d, GatheredTwiddles { cs, sn, 0 });
        }
    }
};
}
