#pragma once

// Passes 1, 2 and 3 of the forward transform and passes 3, 2 and 1 of the inverse, which
// read or write through the bit-reversal table. Part of the passes compiled once per
// instruction set: see FFTRealTransformPasses.h.

#ifndef TA_FFT_PASSES_NAMESPACE
 #error "define TA_FFT_PASSES_NAMESPACE before including this file"
#endif

#include "ta_juce_helpers/fft/FFTPassLanes.h"

#include <cstdint>

namespace TA_FFT_PASSES_NAMESPACE
{
template <int L2>
struct BitReversalPasses
{
    static constexpr int N = 1 << L2;
    static constexpr int q = N / 4;
    static constexpr double h = 0.7071067811865476;   // sqrt (2.0) * 0.5: the double nearest sqrt(2)/2

    // Passes 1 to 3 (and 3 to 1 of the inverse) visit the radix-4 groups g, whose four
    // values lie at r, r + q, r + 2q, r + 3q with r = bitReversal[g]: one side of the pass is
    // scattered over the whole array. The groups are independent, so they are visited in
    // tiles: with m = L2 - 2 bits of g and g = (hi << (m - a)) | (mid << a) | lo, a tile is one
    // value of mid with all 2^a x 2^a values of hi and lo. Its scattered values then form 4 x 2^a
    // runs of 2^a consecutive elements (r = bitReversal[(mid << a) | lo] + reverse (hi)),
    // which are copied through a local buffer whole, run by run.
    static constexpr int groupBits = L2 - 2;
    static constexpr int tileBits = L2 >= 16 ? 5 : (L2 >= 12 ? 4 : 3);   // local buffer: 2.3, 8.7 or 33.8 KiB of stack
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
};
}
