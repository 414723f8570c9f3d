/*
 * Fills a table of per-bin weights for the curve type: types 1 to 4 evaluate a rational function
 * of each bin's frequency in hertz, and types 5 to 10 evaluate a power law centred on 1 kHz.
 */
#include "ta_juce_helpers/analysis/observers/SpectrumWeighting.h"

#include <cmath>

namespace
{
// Evaluates the rational function of x in hertz chosen by type; type 4, and any other value
// reaching here, takes the last branch.
float rationalWeight (int type, float x) noexcept
{
    switch (type)
    {
        case 1:
            return 7.39705e9f * x * x * x * x
                 / ((x + 129.4f) * (x + 129.4f) * (x + 676.7f) * (x + 4636.0f) * (x + 76655.0f) * (x + 76655.0f));
        case 2:
            return 5.99185e9f * x * x * x
                 / ((x + 129.4f) * (x + 129.4f) * (x + 995.9f) * (x + 76655.0f) * (x + 76655.0f));
        case 3:
            return 5.91797e9f * x * x / ((x + 129.4f) * (x + 129.4f) * (x + 76655.0f) * (x + 76655.0f));
        default:
            return (x * x + 6532.0f * x + 4.0975e7f) * (91104.32f * x)
                 / ((x + 1776.3f) * (x + 7288.5f) * (x * x + 21514.0f * x + 3.8836e8f));
    }
}
}

bool SpectrumWeighting::computeWeights (int type, float sampleRate, int halfSize, float* weights) noexcept
{
    if (! hasCurve (type) || halfSize < 1 || weights == nullptr)
        return false;

    if (type <= 4)
    {
        // Bin spacing in hertz; at 48000 Hz with halfSize 512 each bin is 46.875 Hz apart.
        const float d = sampleRate / (float) (2 * halfSize);
        for (int i = 0; i <= halfSize; ++i)
            weights[i] = rationalWeight (type, (float) i * d);
    }
    else
    {
        const float slope = (float) (type - 4);
        // Index of the 1 kHz bin, so that i / q is the bin frequency in kHz; at 48000 Hz with
        // halfSize 512, q is about 21.33.
        const float q = (float) (2 * halfSize * 1000) / sampleRate;
        // Turns a tilt in dB per octave into an exponent of the frequency ratio, so that each
        // octave multiplies the power by 10^(slope / 10).
        const float k = std::log (10.0f) / 10.0f * slope / std::log (2.0f);
        for (int i = 0; i <= halfSize; ++i)
            weights[i] = std::exp (std::log ((float) i / q) * k);
    }

    // Bin 0 gives 0 in every branch (x = 0, or the exponent of log 0), so it copies bin 1 instead.
    weights[0] = weights[1];
    return true;
}
