#pragma once

#include "ta_juce_helpers/analysis/filters/SpectralFilterDesign.h"

/** The parameters shared by the low and the high cut: the corner frequency (Hz), the shape
    fraction d of the transition, and the floor h (linear gain) below which the response never
    falls. */
class SpectralCutResponse : public SpectralFilterDesign
{
public:
    SpectralCutResponse (const int& fftSize, int numChannels, float cornerHz, float shape, float floorGain)
        : SpectralFilterDesign (fftSize, numChannels), m_corner (cornerHz), m_shape (shape), m_floor (floorGain) {}

    void setShape (float cornerHz, float shape, float floorGain) noexcept  { m_corner = cornerHz; m_shape = shape; m_floor = floorGain; }
    float getCorner() const noexcept        { return m_corner; }
    float getShape() const noexcept         { return m_shape; }
    float getFloor() const noexcept         { return m_floor; }

private:
    float m_corner, m_shape, m_floor;
};
