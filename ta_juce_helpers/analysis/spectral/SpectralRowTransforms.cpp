/*
 * Wraps the engine's real forward and inverse transforms so that each borrows the shared scratch
 * for one call, checks that it fits before touching any buffer, and converts between float samples
 * and the double time buffer.
 */
#include "ta_juce_helpers/analysis/spectral/SpectralRowTransforms.h"

#include "ta_juce_helpers/fft/FFTEngine.h"
#include "ta_juce_helpers/fft/FFTLengths.h"

#include <algorithm>

namespace
{
/** Runs transform (scratch, n) on the borrowed scratch when it fits an N-point transform of the
    engine; n = the samples to copy, min(N, numSamples). */
template <typename Transform>
bool withScratch (FFTScratchSlot& slot, int N, const void* row, const float* samples, int numSamples,
                  Transform&& transform) noexcept
{
    if (row == nullptr || samples == nullptr)
        return false;

    const FFTScratchLease lease (slot);
    auto* scratch = lease.get();
    // This check ends the call on a null from the lease, a scratch of another length or an N the
    // engine does not know; the lease still gives back what it took.
    if (scratch == nullptr || scratch->length != N || FFTLengths::log2Of (N) < 0)
        return false;

    // Example: N = 1024 with 300 samples passes n = 300.
    transform (*scratch, std::clamp (numSamples, 0, N));
    return true;
}
}

bool SpectralRowTransforms::samplesToRow (FFTScratchSlot& slot, int N, const float* samples, int numSamples,
                                          ComplexType<double>* row) noexcept
{
    return withScratch (slot, N, row, samples, numSamples, [&] (FFTScratch& scratch, int n)
    {
        for (int i = 0; i < n; ++i)
            scratch.time[i] = (double) samples[i];
        // Zero padding, so time values left by an earlier transform never reach the spectrum.
        std::fill (scratch.time + n, scratch.time + N, 0.0);
        FFTEngine::realToSpectrum (N, row, scratch.time, scratch.work);
    });
}

bool SpectralRowTransforms::rowToSamples (FFTScratchSlot& slot, int N, const ComplexType<double>* row,
                                          float* samples, int numSamples) noexcept
{
    return withScratch (slot, N, row, samples, numSamples, [&] (FFTScratch& scratch, int n)
    {
        FFTEngine::spectrumToReal (N, row, scratch.time, scratch.work);
        for (int i = 0; i < n; ++i)
            samples[i] = (float) scratch.time[i];
    });
}
