// The transform passes compiled for the avx512 instruction set (8 lanes), chosen at run time
// (FFTRealTransform.cpp). Built with -ffp-contract=off like everything else: no fused
// multiply-add, so the bits are those of every other variant.

#include "ta_juce_helpers/fft/FFTRealTransformVariants.h"

#define TA_FFT_PASSES_NAMESPACE ta_fft_avx512
#include "ta_juce_helpers/fft/FFTRealTransformPasses.h"

TA_FFT_DEFINE_VARIANT (fftTransformsAvx512, ta_fft_avx512, 8)
