#pragma once

#include "ta_juce_helpers/analysis/filters/SpectralCutResponse.h"

/** A low cut (first channel only): the floor h up to five bins below the corner's bin b, then a
    straight line in log gain over log frequency from max(h, 0.04) at b up to 1 at the bin g
    that lies at fraction d of the logarithmic way from b to N/2, and 1 above g; never below
    the floor. With d 0 the response is the floor below b and 1 from b up. */
class LowCutResponse : public SpectralCutResponse
{
public:
    LowCutResponse (const int& fftSize, int numChannels, float cornerHz = 100.0f, float shape = 0.0f, float floorGain = 0.0f);

    void fillResponse (SpectrumStore::Ptr store) override;
};
