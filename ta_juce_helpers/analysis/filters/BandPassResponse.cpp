/*
 * Fills the first channel with a rectangular band-pass: bins between the two octave-scaled edges
 * get 1, all others 0.
 */
#include "ta_juce_helpers/analysis/filters/BandPassResponse.h"

#include <cmath>

BandPassResponse::BandPassResponse (const int& fftSize, int numChannels, float centreHz, float halfWidthOctaves)
    : SpectralFilterDesign (fftSize, numChannels), m_centre (centreHz), m_halfWidth (halfWidthOctaves)
{
}

void BandPassResponse::fillResponse (SpectrumStore::Ptr store)
{
    auto* row = store != nullptr ? store->getChannelPointer (0) : nullptr;
    if (row == nullptr)
        return;

    // Example: centre 1000 Hz and half width 1 give edges of 500 Hz and 2000 Hz, computed in the
    // log domain.
    const float fl = std::exp (std::log (m_centre) - std::log (2.0f) * m_halfWidth);
    const float fh = std::exp (std::log (2.0f) * m_halfWidth + std::log (m_centre));
    const int bl = getBinForFrequency (fl), bh = getBinForFrequency (fh);

    const int bins = getNumBinsToFill (*store);
    for (int i = 0; i < bins; ++i)
        row[i] = { (bl <= i && i <= bh) ? 1.0 : 0.0, 0.0 };
}
