#include "ta_juce_helpers/fft/FFTEngine.h"
#include "ta_juce_helpers/fft/FFTKernelPools.h"
#include "ta_juce_helpers/fft/FFTPoolLock.h"

#include <atomic>
#include <cstdint>

namespace
{
// One flag per double kernel, by length and slot: 0 free, 1 held. Set under the pool lock,
// cleared by the holder with a release store without the lock, so that no access of the
// holder to its kernel can come after it; the scan reads with acquire for the same reason.
std::atomic<uint8_t> fftSlotBusy[FFTLengths::numLengths][FFTEngine::kernelsPerLength] {};

// Shared by all lengths; guards only the scan of one row and the marking of one flag.
FFTPoolLock fftPoolLock;

bool isEngineLength (int log2N) noexcept
{
    return log2N >= FFTLengths::minLog2 && log2N <= FFTLengths::maxLog2;
}

/** Takes a kernel of that length, retrying at once for as long as all sixteen are held. */
int waitForKernelSlot (int log2N) noexcept
{
    for (;;)
    {
        const int slot = FFTEngine::acquireKernelSlot (log2N);
        if (slot >= 0)
            return slot;
    }
}

/** Runs fn (kernel) on a kernel of length N held for the call; nothing for other lengths. */
template <typename Fn>
void onPooledKernel (int N, Fn&& fn) noexcept
{
    const int log2N = FFTLengths::log2Of (N);
    if (log2N < 0)
        return;

    const int slot = waitForKernelSlot (log2N);
    FFTKernelPools::withDoubleKernel (log2N, slot, fn);
    FFTEngine::releaseKernelSlot (log2N, slot);
}
}

int FFTEngine::acquireKernelSlot (int log2N) noexcept
{
    if (! isEngineLength (log2N))
        return -1;

    auto& row = fftSlotBusy[log2N - FFTLengths::minLog2];
    fftPoolLock.enter();

    for (int slot = 0; slot < kernelsPerLength; ++slot)
    {
        if (row[slot].load (std::memory_order_acquire) == 0)
        {
            row[slot].store (1, std::memory_order_relaxed);
            fftPoolLock.exit();
            return slot;
        }
    }

    fftPoolLock.exit();
    return -1;
}

void FFTEngine::releaseKernelSlot (int log2N, int slot) noexcept
{
    if (isEngineLength (log2N) && slot >= 0 && slot < kernelsPerLength)
        fftSlotBusy[log2N - FFTLengths::minLog2][slot].store (0, std::memory_order_release);
}

int FFTEngine::getKernelSlotBusy (int log2N, int slot) noexcept
{
    if (isEngineLength (log2N) && slot >= 0 && slot < kernelsPerLength)
        return fftSlotBusy[log2N - FFTLengths::minLog2][slot].load (std::memory_order_acquire);
    return 0;
}

//==============================================================================
void FFTEngine::forward (int N, double* f, const double* x) noexcept
{
    onPooledKernel (N, [&] (auto& kernel) { kernel.forward (f, x); });
}

void FFTEngine::inverse (int N, const double* f, double* x) noexcept
{
    onPooledKernel (N, [&] (auto& kernel) { kernel.inverse (f, x); });
}

void FFTEngine::rescale (int N, double* x) noexcept
{
    // Holds a kernel like the transforms, although the rescale reads nothing of it.
    onPooledKernel (N, [&] (auto& kernel) { kernel.rescale (x); });
}

//==============================================================================
void FFTEngine::realToSpectrum (int N, ComplexType<double>* spectrum, const double* signal, double* scratch) noexcept
{
    if (N < 1)   // no array of that length to copy
        return;

    forward (N, scratch, signal);

    const int half = N / 2;
    spectrum[0] = { scratch[0], 0.0 };
    spectrum[half] = { scratch[half], 0.0 };

    for (int k = 1; k < half; ++k)
        spectrum[k] = { scratch[k], scratch[half + k] };
}

void FFTEngine::spectrumToReal (int N, const ComplexType<double>* spectrum, double* signal, double* scratch) noexcept
{
    if (N < 1)
        return;

    const int half = N / 2;
    scratch[0] = spectrum[0].re;
    scratch[half] = spectrum[half].re;

    for (int k = 1; k < half; ++k)
    {
        scratch[k] = spectrum[k].re;
        scratch[half + k] = spectrum[k].im;
    }

    // Each step holds a kernel of its own, so the two may run on different slots.
    inverse (N, scratch, signal);
    rescale (N, signal);
}
