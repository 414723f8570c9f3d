/*
 * Forwards each length's forward and inverse transform to the routine table of one instruction
 * set, picked again on every call. The set is the lower of the best one the processor runs, found
 * once, and a limit that starts at the highest set, so the best set runs unless limit() lowers it.
 * The variants give the same bits, so a change of limit changes speed, not results, and only
 * reaches calls made after it.
 */
#include "ta_juce_helpers/fft/FFTRealTransform.h"
#include "ta_juce_helpers/fft/FFTRealTransformVariants.h"

#include <atomic>

namespace
{
FFTInstructionSet detectBest() noexcept
{
   #if defined (__x86_64__) || defined (__i386__)
    __builtin_cpu_init();   // may run before the runtime's own initialisers
    if (__builtin_cpu_supports ("avx512f"))
        return FFTInstructionSet::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return FFTInstructionSet::avx2;
   #endif
    return FFTInstructionSet::baseline;
}

// Starts at the highest set, so it caps nothing until limit() lowers it.
std::atomic<int> fftInstructionSetLimit { (int) FFTInstructionSet::avx512 };

const FFTRealTransformVariant& activeVariant() noexcept
{
    switch (FFTInstructionSets::active())
    {
        case FFTInstructionSet::avx512: return fftTransformsAvx512;
        case FFTInstructionSet::avx2:   return fftTransformsAvx2;
        default:                        return fftTransformsBaseline;
    }
}
}

FFTInstructionSet FFTInstructionSets::best() noexcept
{
    // A function-local static: detection runs once, on the first call, and later calls return the
    // stored set.
    static const FFTInstructionSet best = detectBest();
    return best;
}

FFTInstructionSet FFTInstructionSets::active() noexcept
{
    const int limit = fftInstructionSetLimit.load (std::memory_order_relaxed);
    const int available = (int) best();
    // The lower of the two: a limit of avx2 on an avx512 processor gives avx2, and a limit of
    // avx512 on an avx2 processor gives avx2, so a limit never raises the set above what the
    // processor runs.
    return (FFTInstructionSet) (limit < available ? limit : available);
}

void FFTInstructionSets::limit (FFTInstructionSet set) noexcept
{
    fftInstructionSetLimit.store ((int) set, std::memory_order_relaxed);
}

//==============================================================================
template <int L2>
void FFTRealTransform<L2>::forward (const FFTKernelView& kernel, double* f, const double* x) noexcept
{
    // L2 - 8 maps the lengths 8 .. 17 to entries 0 .. 9, so L2 = 12 uses entry 4.
    activeVariant().forward[L2 - 8] (kernel, f, x);
}

template <int L2>
void FFTRealTransform<L2>::inverse (const FFTKernelView& kernel, const double* f, double* x) noexcept
{
    activeVariant().inverse[L2 - 8] (kernel, f, x);
}

template <int L2>
void FFTRealTransform<L2>::rescale (double* x) noexcept
{
    constexpr int N = 1 << L2;
    constexpr double scale = 1.0 / (double) N;   // 2^-L2, exact: the order has no effect
    for (int n = 0; n < N; ++n)
        x[n] *= scale;
}

// Emits the ten lengths that the header declares extern.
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
