#pragma once

#include "ta_juce_helpers/fft/ComplexType.h"

/** The framework's FFT engine: real transforms of N = 256, 512, ..., 131072 points in double
    precision on pooled kernels (FFTKernelPools), callable from any thread without allocating.

    Each operation takes the lowest free kernel of its length, runs on it and gives it back.
    When all sixteen kernels of a length are held, the caller spins until one is given back
    (no time-out). A length other than the ten leaves forward, inverse and rescale without
    effect. Spectra are in half-complex order (FFTRealTransform.h) or, for the front-ends,
    N/2 + 1 complex bins, bin k = sum x[n] e^(+2 pi i k n / N).

    Arrays are the caller's: N doubles (N/2 + 1 bins for complex spectra), input, output and
    scratch distinct. All operations are static: the engine has no state besides its pools.
*/
class FFTEngine
{
public:
    static constexpr int kernelsPerLength = 16;

    /** f = forward transform of x (x unchanged). */
    static void forward (int N, double* f, const double* x) noexcept;

    /** x = unscaled inverse transform of f, N times the signal (f unchanged). */
    static void inverse (int N, const double* f, double* x) noexcept;

    /** x[n] *= 1/N. */
    static void rescale (int N, double* x) noexcept;

    /** spectrum (N/2 + 1 bins) = the complex spectrum of signal; scratch holds N doubles.
        Bins 0 and N/2 have imaginary part 0. */
    static void realToSpectrum (int N, ComplexType<double>* spectrum, const double* signal, double* scratch) noexcept;

    /** signal = the real signal of spectrum scaled by 1/N, so that it undoes realToSpectrum;
        the imaginary parts of bins 0 and N/2 are not read. scratch holds N doubles. */
    static void spectrumToReal (int N, const ComplexType<double>* spectrum, double* signal, double* scratch) noexcept;

    //==============================================================================
    /** Takes the lowest free double kernel of length 2^log2N (8 .. 17) and returns its slot
        (0 .. 15), or -1 when all sixteen are held (or the length is not one of the ten).
        Never waits for a kernel. */
    static int acquireKernelSlot (int log2N) noexcept;

    /** Gives a kernel back (its holder, after its last use of the kernel). */
    static void releaseKernelSlot (int log2N, int slot) noexcept;

    /** The busy flag of a slot: 1 while held, else 0. */
    static int getKernelSlotBusy (int log2N, int slot) noexcept;
};
