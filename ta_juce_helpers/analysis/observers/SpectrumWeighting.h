#pragma once

/** Weighting curves for power spectra of halfSize + 1 bins (bin i at i x sampleRate / (2 x
    halfSize) hertz), computed in single precision:
      1..4   the A, B, C and D weighting prototypes as rational functions of the bin frequency
             in hertz (not of 2 pi j f), applied to power values as they are: type 1 weighs
             1 kHz by about 0.1018;
      5..10  a tilt of (type - 4) dB per octave about 1 kHz.
    Bin 0 takes the weight of bin 1. */
namespace SpectrumWeighting
{
constexpr int firstType = 1;
constexpr int lastType = 10;

/** Whether the type has a curve (1 .. 10; 0 is none, and other types have none). */
constexpr bool hasCurve (int type) noexcept     { return type >= firstType && type <= lastType; }

/** Writes halfSize + 1 weights; a type without a curve, or halfSize below 1, writes nothing
    and returns false. */
bool computeWeights (int type, float sampleRate, int halfSize, float* weights) noexcept;
}
