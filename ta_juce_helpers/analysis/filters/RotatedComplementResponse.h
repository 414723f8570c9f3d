#pragma once

#include "ta_juce_helpers/analysis/filters/SpectralFilterDesign.h"

/** The complement of another design's ideal response, rotated by an angle (first channel
    only): every bin z becomes (1 - z) e^(i theta). Inside the inner pass band the result is 0,
    elsewhere a unit gain with phase theta; with theta 0 over a band pass it is the band reject.
    Without an inner design (or with itself as inner) the response is unity. The inner design
    is not owned and must outlive this one. */
class RotatedComplementResponse : public SpectralFilterDesign
{
public:
    RotatedComplementResponse (const int& fftSize, int numChannels, SpectralFilterDesign* inner = nullptr, float theta = 0.0f);

    void fillResponse (SpectrumStore::Ptr store) override;

    void setInner (SpectralFilterDesign* inner) noexcept    { m_inner = inner; }
    void setAngle (float theta) noexcept                    { m_theta = theta; }

private:
    SpectralFilterDesign* m_inner;
    float m_theta;
};
