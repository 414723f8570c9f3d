#include "ta_juce_helpers/fft/FFTRealTransform.h"

#define TA_FFT_PASSES_NAMESPACE ta_fft_baseline
#include "ta_juce_helpers/fft/FFTRealTransformPasses.h"

#ifndef TA_FFT_LANES
 #define TA_FFT_LANES 2
#endif

template <int L2>
void FFTRealTransform<L2>::forward (const FFTKernelView& kernel, double* f, const double* x) noexcept
{
    ta_fft_baseline::Transform<TA_FFT_LANES, L2>::forward (kernel, f, x);
}

template <int L2>
void FFTRealTransform<L2>::inverse (const FFTKernelView& kernel, const double* f, double* x) noexcept
{
    ta_fft_baseline::Transform<TA_FFT_LANES, L2>::inverse (kernel, f, x);
}

template <int L2>
void FFTRealTransform<L2>::rescale (double* x) noexcept
{
    ta_fft_baseline::Transform<TA_FFT_LANES, L2>::rescale (x);
}

template struct FFTRealTransform<8>;
template struct FFTRealTransform<9>;
template struct FFTRealTransform<10>;
template struct FFTRealTransform<11>;
template struct FFTRealTransform<12>;
template struct FFTRealTransform<13>;
template struct FFTRealTransform<14>;
template struct FFTRealTransform<15>;
template struct FFTRealTransform<16>;
template struct FFTRealTransform<17>;
