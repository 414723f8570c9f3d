/*
 * Lets the inner design draw its ideal response and then maps each first-channel bin z to (1 - z)
 * e^(i theta). Without a usable inner design it falls back to the unity response.
 */
#include "ta_juce_helpers/analysis/filters/RotatedComplementResponse.h"

#include <cmath>

RotatedComplementResponse::RotatedComplementResponse (const int& fftSize, int numChannels,
                                                      SpectralFilterDesign* inner, float theta)
    : SpectralFilterDesign (fftSize, numChannels), m_inner (inner), m_theta (theta)
{
}

void RotatedComplementResponse::fillResponse (SpectrumStore::Ptr store)
{
    // With itself as inner, the call below would call this method again without end.
    if (m_inner == nullptr || m_inner == this)
    {
        SpectralFilterDesign::fillResponse (store);
        return;
    }

    m_inner->fillResponse (store);

    auto* row = store != nullptr ? store->getChannelPointer (0) : nullptr;
    if (row == nullptr)
        return;

    const double s = (double) std::sin (m_theta), c = (double) std::cos (m_theta);
    const int bins = getNumBinsToFill (*store);
    for (int i = 0; i < bins; ++i)
    {
        const double re = row[i].re, im = row[i].im;
        // The complex product of (1 - re, -im) and (cos theta, sin theta).
        row[i] = { (1.0 - re) * c - (0.0 - im) * s, (0.0 - im) * c + (1.0 - re) * s };
    }
}
