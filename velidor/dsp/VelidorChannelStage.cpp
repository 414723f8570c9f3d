/*
 * Runs two channels, each through a whole-sample delay line and then a polarity gain ramp.
 * setTargets turns each channel's Target into a delay request and a gain of +1 or -1. process
 * feeds the same buffer through both stages in that order.
 */
#include "velidor/dsp/VelidorChannelStage.h"

void VelidorChannelStage::initialise()
{
    for (int c = 0; c < numChannels; ++c)
    {
        m_delayLines[c].init (0.0f);
        m_delayLines[c].requestDelay (0);
        m_gainRamps[c].reset (1.0f);
    }
}

void VelidorChannelStage::setTargets (const Target& left, const Target& right) noexcept
{
    const Target* targets[numChannels] = { &left, &right };

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& t = *targets[c];
        // A bypassed channel asks for delay 0, whatever its delaySamples holds.
        m_delayLines[c].requestDelay (t.bypassed ? 0 : t.delaySamples);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& t = *targets[c];
        // -1 only when the channel is inverted and not bypassed.
        m_gainRamps[c].setTarget (t.bypassed || ! t.inverted ? 1.0f : -1.0f);
    }
}

void VelidorChannelStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = juce::jmin (buffer.getNumChannels(), (int) numChannels);
    const int n = buffer.getNumSamples();

    for (int c = 0; c < channels; ++c)
    {
        // The delay line writes into the buffer, so the cleared flag is reset first. Otherwise the
        // zero-gain path in GainRamp::apply could skip clearing samples that now hold delayed
        // audio.
        buffer.setNotClear();
        m_delayLines[c].processChannel (buffer.getWritePointer (c), n);
        m_gainRamps[c].apply (buffer, c);
    }
}
