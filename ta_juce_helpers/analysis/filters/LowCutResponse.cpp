/*
 * Draws a low cut into the first channel: the floor below a start bin, then a rise that is a
 * straight line in log gain over log bin, from max(h, 0.04) at the corner's bin b to 1 at bin g.
 * Bins above g are 1, and no bin falls below the floor.
 */
#include "ta_juce_helpers/analysis/filters/LowCutResponse.h"

#include <cmath>

LowCutResponse::LowCutResponse (const int& fftSize, int numChannels, float cornerHz, float shape, float floorGain)
    : SpectralCutResponse (fftSize, numChannels, cornerHz, shape, floorGain)
{
}

void LowCutResponse::fillResponse (SpectrumStore::Ptr store)
{
    auto* row = store != nullptr ? store->getChannelPointer (0) : nullptr;
    if (row == nullptr)
        return;

    const float d = getShape(), h = getFloor();
    const int b = getBinForFrequency (getCorner());
    const float e = (float) b;
    // g lies between b and N/2 at fraction d on a log scale: N 1024, b 10 and d 0.5 give g =
    // sqrt(512 x 10), about 71.6.
    const float g = std::exp (std::log ((float) (getFftSize() / 2)) * d + (1.0f - d) * std::log (e));
    const float kl = std::log (std::max (h, 0.04f));
    const float m = g > 0.0f ? std::log (g) : std::log (0.00001f);
    const float f = e > 0.0f ? std::log (e) : std::log (0.00001f);
    const float k = f != m ? kl / (f - m) : 1.0f;
    const int o = d != 0.0f ? b - 5 : b;

    const int bins = getNumBinsToFill (*store);
    const int i0 = std::min (std::max (o, 0), bins);
    for (int i = 0; i < i0; ++i)
        row[i] = { (double) h, 0.0 };
    for (int i = i0; i < bins; ++i)
    {
        if ((float) i > g)
        {
            row[i] = { 1.0, 0.0 };
        }
        else
        {
            // t = (i / g)^k, which is max(h, 0.04) at i = b and 1 at i = g; the floor and 1 clamp
            // it.
            const float t = std::exp ((i == 0 ? std::log (0.00001f) : std::log ((float) i)) * k - k * m);
            row[i] = { std::min (1.0, std::max ((double) h, (double) t)), 0.0 };
        }
    }
}
