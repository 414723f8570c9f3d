#pragma once

#include "ta_juce_helpers/analysis/filters/SpectralFilterDesign.h"

/** A band of w octaves on each side of the centre frequency fc: 1 from the bin of
    fc / 2^w to the bin of fc x 2^w, 0 elsewhere (first channel only). */
class BandPassResponse : public SpectralFilterDesign
{
public:
    BandPassResponse (const int& fftSize, int numChannels, float centreHz = 1000.0f, float halfWidthOctaves = 1.0f);

    void fillResponse (SpectrumStore::Ptr store) override;

    void setBand (float centreHz, float halfWidthOctaves) noexcept   { m_centre = centreHz; m_halfWidth = halfWidthOctaves; }
    float getCentre() const noexcept        { return m_centre; }
    float getHalfWidth() const noexcept     { return m_halfWidth; }

private:
    float m_centre, m_halfWidth;
};
