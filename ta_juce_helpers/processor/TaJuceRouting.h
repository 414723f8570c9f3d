#pragma once

#include <juce_core/juce_core.h>

class TaJuceProcessorBase;

/** Routing and frame-rate settings of one processor: the speaker format a channel count
    resolves to (the user's choice, the remembered choice per layout size or the wrapper's
    default) and the timecode frame-rate index with its repair and texts.
*/
class TaJuceRouting
{
public:
    explicit TaJuceRouting (TaJuceProcessorBase& owner);

    /** The routing of 'numChannels' (-1: the processor's) channels. */
    int getRoutingForChannels (int numChannels);
    /** Resolves the routing and writes it back when the stored one differs. */
    int updateRouting (int numChannels);
    int getDefaultRoutingForChannels (int numChannels);
    int getPreferredRoutingForChannels (int numChannels);

    int getTimecodeFrameRateIndex();
    void setTimecodeFrameRateIndex (int index);
    /** Side-effect free reading of the frame-rate index (for texts). */
    int peekTimecodeFrameRateIndex();
    juce::String getTimecodeDisplayText();

private:
    TaJuceProcessorBase& m_owner;

    JUCE_DECLARE_NON_COPYABLE (TaJuceRouting)
};
