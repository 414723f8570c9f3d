#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class TaJuceProcessorBase;

/** A filter that a TaJuceFilterManagerBase runs on its owner's audio: an interface without
    data. The processor is the owning TaJuceProcessorBase, passed through unchanged. */
class TaJuceFilter
{
public:
    virtual ~TaJuceFilter() = default;

    virtual void prepare (TaJuceProcessorBase* processor, double sampleRate)    { juce::ignoreUnused (processor, sampleRate); }
    virtual void release (TaJuceProcessorBase* processor)                       { juce::ignoreUnused (processor); }

    /** Audio thread: filters the buffer in place; isCurrent is true for the filter whose
        output is heard. */
    virtual void process (TaJuceProcessorBase* processor, juce::AudioBuffer<float>& buffer, bool isCurrent) = 0;

    /** False while a filter that builds itself over time cannot run yet. */
    virtual bool isReady (TaJuceProcessorBase* processor)                       { juce::ignoreUnused (processor); return true; }
};
