/*
 * Looks up a level factor for the transform length in a table and multiplies it by one common
 * constant; only the ten listed lengths have entries of their own.
 */
#include "ta_juce_helpers/analysis/observers/SpectrumSizeScale.h"

float spectrumSizeScale (int fftSize) noexcept
{
    float factor = 1.0f;
    switch (fftSize)
    {
        case 256:    factor = 15.700062f; break;
        case 512:    factor = 7.9788857f; break;
        case 1024:   factor = 4.2894058f; break;
        case 2048:   factor = 1.9579611f; break;
        case 4096:   factor = 1.0f; break;
        case 8192:   factor = 0.54513502f; break;
        case 16384:  factor = 0.24315006f; break;
        case 32768:  factor = 0.12157503f; break;
        case 65536:  factor = 0.060787514f; break;
        case 131072: factor = 0.030393757f; break;
        // Any other length, such as 3000 or 0, keeps factor 1 and so returns 0.44878614, the same
        // as 4096.
        default:     break;
    }
    return factor * 0.44878614f;
}
