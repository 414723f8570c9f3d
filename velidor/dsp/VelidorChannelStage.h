#pragma once

#include "velidor/dsp/CDelayDoubleBufferFilter.h"
#include "velidor/dsp/GainRamp.h"

/** The delay, polarity and bypass stage of one instance: per channel (0 and 1) a delay line of
    whole samples that crossfades to a new delay, then a gain that ramps to -1 for an inverted
    channel and to +1 otherwise. A bypassed channel gets delay 0 and gain +1.

    setTargets() may be called from any thread (the change handler runs on the thread that
    changed the parameter); process() runs on the audio thread and allocates nothing.
*/
class VelidorChannelStage
{
public:
    static constexpr int numChannels = 2;

    /** What one channel should do. */
    struct Target
    {
        int delaySamples = 0;
        bool inverted = false;
        bool bypassed = false;
    };

    VelidorChannelStage() = default;

    /** Allocates the delay lines (delay 0, history cleared) and sets the gains to +1. */
    void initialise();

    void setTargets (const Target& left, const Target& right) noexcept;

    /** Runs the first min (channels, 2) channels of buffer through their delay line and gain. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    const CDelayDoubleBufferFilter<float>& getDelayLine (int channel) const  { return m_delayLines[channel]; }
    const GainRamp& getGainRamp (int channel) const                          { return m_gainRamps[channel]; }

private:
    CDelayDoubleBufferFilter<float> m_delayLines[numChannels];
    GainRamp m_gainRamps[numChannels];

    JUCE_DECLARE_NON_COPYABLE (VelidorChannelStage)
};
