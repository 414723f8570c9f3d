/*
 * Fills the first channel with a high-cut. Gain is 1 below a start bin, then falls linearly in log
 * gain up to the corner bin without going under the floor, then holds the floor above the corner.
 */
#include "ta_juce_helpers/analysis/filters/HighCutResponse.h"

#include <cmath>

HighCutResponse::HighCutResponse (const int& fftSize, int numChannels, float cornerHz, float shape, float floorGain)
    : SpectralCutResponse (fftSize, numChannels, cornerHz, shape, floorGain)
{
}

void HighCutResponse::fillResponse (SpectrumStore::Ptr store)
{
    auto* row = store != nullptr ? store->getChannelPointer (0) : nullptr;
    if (row == nullptr)
        return;

    const float d = getShape(), h = getFloor();
    const int b = getBinForFrequency (getCorner());
    // Example: corner bin 100 and shape 0.25 put the start at bin 75; shape 0 keeps everything up
    // to the corner at 1.
    const float f = (1.0f - d) * (float) b;
    const float s = d > 0.0f ? (1.0f / d) / ((float) b - f) : 1.0f;
    const float L0 = std::log (0.0005f);

    const int bins = getNumBinsToFill (*store);
    for (int i = 0; i <= b && i < bins; ++i)
    {
        if ((float) i < f)
        {
            row[i] = { 1.0, 0.0 };
        }
        else
        {
            const float v = std::exp ((1.0f - ((float) i - f) * s) * (0.0f - L0) + L0);
            row[i] = { std::min (1.0, std::max ((double) h, (double) v)), 0.0 };
        }
    }
    for (int i = std::max (b + 1, 0); i < bins; ++i)
        row[i] = { (double) h, 0.0 };
}
