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

#include "ta_juce_helpers/fft/FFTBitReversalPasses.h"
#include "ta_juce_helpers/fft/FFTFusedPasses.h"
#include "ta_juce_helpers/fft/FFTGeneralPass.h"
#include "ta_juce_helpers/fft/FFTRealTransform.h"

namespace TA_FFT_PASSES_NAMESPACE
{
/** The whole forward and inverse transform of length 2^L2 with V-lane vectors. */
template <int V, int L2>
struct Transform
{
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
        BitReversalPasses<L2>::forwardFirstPasses (kernel.bitReversal, kernel.cosTable, x, firstPassesOut (f, kernel.work));
        forwardSweeps<4> (f, kernel.work, kernel);
    }

    static void inverse (const FFTKernelView& kernel, const double* f, double* x) noexcept
    {
        inverseSweeps<L2 - 1> (f, x, kernel.work, kernel);
        BitReversalPasses<L2>::inverseLastPasses (kernel.bitReversal, kernel.cosTable, kernel.work, x);
    }
};
}
