/*
 * Holds sixteen kernels for each of the ten lengths 2^8 .. 2^17, in double and in float, all built
 * at static initialisation. The accessors doubleKernel<L2> and floatKernel<L2> hand out one kernel
 * by slot: double kernels writable for transforms, float kernels read-only. Neither checks the
 * slot, which must be 0 .. 15.
 */
#include "ta_juce_helpers/fft/FFTKernelPools.h"

namespace
{
// Static initialisation builds these in the order of their definitions, and exit runs
// their destructors in the reverse order: double pools by rising length, then float pools.
FFTKernelPool<double, 8>  fftDoublePool8;
FFTKernelPool<double, 9>  fftDoublePool9;
FFTKernelPool<double, 10> fftDoublePool10;
FFTKernelPool<double, 11> fftDoublePool11;
FFTKernelPool<double, 12> fftDoublePool12;
FFTKernelPool<double, 13> fftDoublePool13;
FFTKernelPool<double, 14> fftDoublePool14;
FFTKernelPool<double, 15> fftDoublePool15;
FFTKernelPool<double, 16> fftDoublePool16;
FFTKernelPool<double, 17> fftDoublePool17;

FFTKernelPool<float, 8>  fftFloatPool8;
FFTKernelPool<float, 9>  fftFloatPool9;
FFTKernelPool<float, 10> fftFloatPool10;
FFTKernelPool<float, 11> fftFloatPool11;
FFTKernelPool<float, 12> fftFloatPool12;
FFTKernelPool<float, 13> fftFloatPool13;
FFTKernelPool<float, 14> fftFloatPool14;
FFTKernelPool<float, 15> fftFloatPool15;
FFTKernelPool<float, 16> fftFloatPool16;
FFTKernelPool<float, 17> fftFloatPool17;
}

namespace FFTKernelPools
{
// Each use expands to both accessor specialisations for one length, pasting L2 onto the pool names
// with ##.
#define TA_FFT_POOL_ACCESS(L2) \
    template <> FFTKernel<double, L2>& doubleKernel<L2> (int slot) noexcept      { return fftDoublePool##L2.kernel (slot); } \
    template <> const FFTKernel<float, L2>& floatKernel<L2> (int slot) noexcept  { return fftFloatPool##L2.kernel (slot); }

TA_FFT_POOL_ACCESS (8)
TA_FFT_POOL_ACCESS (9)
TA_FFT_POOL_ACCESS (10)
TA_FFT_POOL_ACCESS (11)
TA_FFT_POOL_ACCESS (12)
TA_FFT_POOL_ACCESS (13)
TA_FFT_POOL_ACCESS (14)
TA_FFT_POOL_ACCESS (15)
TA_FFT_POOL_ACCESS (16)
TA_FFT_POOL_ACCESS (17)

#undef TA_FFT_POOL_ACCESS
}
