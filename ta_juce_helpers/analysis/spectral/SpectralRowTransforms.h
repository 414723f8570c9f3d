#pragma once

#include "ta_juce_helpers/analysis/spectral/FFTScratch.h"
#include "ta_juce_helpers/fft/ComplexType.h"

/** One row of a spectra store to and from float samples, through a borrowed FFTScratch and the
    FFT engine's front-ends. Shared by the frame processor and the filter designs.

    Both leave everything untouched and return false when the scratch is in use elsewhere,
    when its length is not the transform length N, or when N is not one of the engine's
    lengths (so no buffer is ever read or written past its end). Neither allocates. */
namespace SpectralRowTransforms
{
/** row (N/2 + 1 bins) = the spectrum of the first N samples; samples beyond numSamples count as
    zeros (float widened to double). */
bool samplesToRow (FFTScratchSlot& slot, int N, const float* samples, int numSamples,
                   ComplexType<double>* row) noexcept;

/** The first min(N, numSamples) samples = the signal of the row, scaled by 1/N (double rounded
    to float). */
bool rowToSamples (FFTScratchSlot& slot, int N, const ComplexType<double>* row,
                   float* samples, int numSamples) noexcept;
}
