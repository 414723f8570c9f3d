#pragma once

#include "ta_juce_helpers/fft/FFTRealTransform.h"

/** The transform routines of one instruction set, by log2 N - 8 (internal to ta_fft). All
    variants run the same operations in the same order, so they give the same bits. */
struct FFTRealTransformVariant
{
    using Forward = void (*) (const FFTKernelView&, double*, const double*) noexcept;
    using Inverse = void (*) (const FFTKernelView&, const double*, double*) noexcept;

    Forward forward[10];
    Inverse inverse[10];
};

extern const FFTRealTransformVariant fftTransformsBaseline;   // SSE2, two lanes
extern const FFTRealTransformVariant fftTransformsAvx2;       // four lanes
extern const FFTRealTransformVariant fftTransformsAvx512;     // eight lanes

/** Defines a variant's table (constant-initialised) from the passes compiled in namespace ns. */
#define TA_FFT_DEFINE_VARIANT(name, ns, lanes) \
    const FFTRealTransformVariant name = { \
        { &ns::Transform<lanes, 8>::forward,  &ns::Transform<lanes, 9>::forward,  &ns::Transform<lanes, 10>::forward, \
          &ns::Transform<lanes, 11>::forward, &ns::Transform<lanes, 12>::forward, &ns::Transform<lanes, 13>::forward, \
          &ns::Transform<lanes, 14>::forward, &ns::Transform<lanes, 15>::forward, &ns::Transform<lanes, 16>::forward, \
          &ns::Transform<lanes, 17>::forward }, \
        { &ns::Transform<lanes, 8>::inverse,  &ns::Transform<lanes, 9>::inverse,  &ns::Transform<lanes, 10>::inverse, \
          &ns::Transform<lanes, 11>::inverse, &ns::Transform<lanes, 12>::inverse, &ns::Transform<lanes, 13>::inverse, \
          &ns::Transform<lanes, 14>::inverse, &ns::Transform<lanes, 15>::inverse, &ns::Transform<lanes, 16>::inverse, \
          &ns::Transform<lanes, 17>::inverse } };
