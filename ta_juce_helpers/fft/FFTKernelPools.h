#pragma once

#include "ta_juce_helpers/fft/FFTKernelPool.h"
#include "ta_juce_helpers/fft/FFTLengths.h"

/** The engine's twenty kernel pools, built when the library loads.

    For each of the ten lengths a pool of sixteen double kernels (the ones the engine hands
    out) and a pool of sixteen float kernels (built and released like the double pools, never
    used). They are static objects of one translation unit, constructed double pools first,
    each kind by rising length, and destroyed in the reverse order at exit (or when the
    library is unloaded). About 57 MiB of address space in every process that loads the
    library: see docs/fft-engine.md.
*/
namespace FFTKernelPools
{
    /** The kernel of that slot (0 .. 15); only the holder of a double slot (FFTEngine) may
        run a transform on it. */
    template <int L2> FFTKernel<double, L2>& doubleKernel (int slot) noexcept;
    template <int L2> const FFTKernel<float, L2>& floatKernel (int slot) noexcept;

   #define TA_FFT_DECLARE_POOL_ACCESS(L2) \
    template <> FFTKernel<double, L2>& doubleKernel<L2> (int slot) noexcept; \
    template <> const FFTKernel<float, L2>& floatKernel<L2> (int slot) noexcept;
    TA_FFT_DECLARE_POOL_ACCESS (8)  TA_FFT_DECLARE_POOL_ACCESS (9)  TA_FFT_DECLARE_POOL_ACCESS (10)
    TA_FFT_DECLARE_POOL_ACCESS (11) TA_FFT_DECLARE_POOL_ACCESS (12) TA_FFT_DECLARE_POOL_ACCESS (13)
    TA_FFT_DECLARE_POOL_ACCESS (14) TA_FFT_DECLARE_POOL_ACCESS (15) TA_FFT_DECLARE_POOL_ACCESS (16)
    TA_FFT_DECLARE_POOL_ACCESS (17)
   #undef TA_FFT_DECLARE_POOL_ACCESS

    /** Calls fn (kernel) with the double kernel of length 2^l2 in that slot (l2 in 8 .. 17). */
    template <typename Fn>
    void withDoubleKernel (int l2, int slot, Fn&& fn)
    {
        switch (l2)
        {
            case 8:  fn (doubleKernel<8>  (slot)); break;
            case 9:  fn (doubleKernel<9>  (slot)); break;
            case 10: fn (doubleKernel<10> (slot)); break;
            case 11: fn (doubleKernel<11> (slot)); break;
            case 12: fn (doubleKernel<12> (slot)); break;
            case 13: fn (doubleKernel<13> (slot)); break;
            case 14: fn (doubleKernel<14> (slot)); break;
            case 15: fn (doubleKernel<15> (slot)); break;
            case 16: fn (doubleKernel<16> (slot)); break;
            case 17: fn (doubleKernel<17> (slot)); break;
            default: break;
        }
    }
}
