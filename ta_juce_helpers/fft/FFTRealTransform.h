#pragma once

#include "ta_juce_helpers/fft/FFTOscillator.h"

#include <cstdint>

/** Instruction sets the transform code is compiled for. Every one gives the same bits; the
    best that the processor has is used. */
enum class FFTInstructionSet { baseline = 0, avx2 = 1, avx512 = 2 };

namespace FFTInstructionSets
{
    /** The best set this processor runs. */
    FFTInstructionSet best() noexcept;

    /** The set the transforms use now: the best, or less after limit(). */
    FFTInstructionSet active() noexcept;

    /** Uses at most this set from now on (tests and benchmarks compare the variants). */
    void limit (FFTInstructionSet set) noexcept;
}

/** What a transform uses of a double kernel: its work buffer, tables and oscillators. */
struct FFTKernelView
{
    double* work;
    const int32_t* bitReversal;
    const double* cosTable;
    FFTOscillator<double>* oscillators;
};

/** The arithmetic of the real transforms of length N = 2^L2, in double precision.

    A radix-2 decimation-in-time real FFT: a radix-4 first pass through the bit-reversal
    table, a second pass with sqrt(2)/2, then general passes with twiddles from the cosine
    table (passes up to 11) or the kernel's oscillators (passes 12 and up). The order of
    every addition and the rounding of every product to double (no fused multiply-add) are
    fixed, so the results are the same to the bit wherever and however often they run; only
    the libm that built the tables can move them. See docs/fft-engine.md.

    Spectra are in half-complex order: f[k] = sum x[n] cos(2 pi k n / N) for k = 0 .. N/2,
    f[N/2 + k] = sum x[n] sin(2 pi k n / N) for k = 1 .. N/2 - 1.

    Input, output and work buffer must be distinct arrays of N doubles; the input is left
    unchanged. Nothing allocates, locks or calls the operating system.
*/
template <int L2>
struct FFTRealTransform
{
    /** f = spectrum of x. */
    static void forward (const FFTKernelView& kernel, double* f, const double* x) noexcept;

    /** x = unscaled inverse of f: x[n] = f[0] + (-1)^n f[N/2]
        + 2 sum_k (f[k] cos(2 pi k n / N) + f[N/2 + k] sin(2 pi k n / N)). */
    static void inverse (const FFTKernelView& kernel, const double* f, double* x) noexcept;

    /** x[n] *= 2^-L2 (exact). */
    static void rescale (double* x) noexcept;
};

extern template struct FFTRealTransform<8>;
extern template struct FFTRealTransform<9>;
extern template struct FFTRealTransform<10>;
extern template struct FFTRealTransform<11>;
extern template struct FFTRealTransform<12>;
extern template struct FFTRealTransform<13>;
extern template struct FFTRealTransform<14>;
extern template struct FFTRealTransform<15>;
extern template struct FFTRealTransform<16>;
extern template struct FFTRealTransform<17>;
