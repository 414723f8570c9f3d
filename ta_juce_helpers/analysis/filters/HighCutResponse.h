#pragma once

#include "ta_juce_helpers/analysis/filters/SpectralCutResponse.h"

/** A high cut (first channel only): 1 up to the bin f = (1 - d) x b below the corner's bin b,
    then falling as a straight line in log gain to 0.0005 where (i - f) x s = 1, s = 1 / d /
    (b - f), and on below it; the floor h above b and wherever the line falls under it. With d 0
    the bins up to b are 1 and every bin above is the floor. */
class HighCutResponse : public SpectralCutResponse
{
public:
    HighCutResponse (const int& fftSize, int numChannels, float cornerHz = 10000.0f, float shape = 0.0f, float floorGain = 0.0f);

    void fillResponse (SpectrumStore::Ptr store) override;
};
