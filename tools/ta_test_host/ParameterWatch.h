#pragma once

// What a host sees of one parameter: the values it is told and the gestures around them.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace tahost
{

/** Listens to one parameter of a hosted instance: counts the value changes and the gesture
    begins and ends that the plug-in reports (an edit from its editor comes with both, which is
    what a DAW's automation recording relies on). Callbacks may come from any thread. */
class ParameterWatch : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterWatch() override                                                 { parameter.removeListener (this); }

    juce::AudioProcessorParameter& getParameter() const noexcept { return parameter; }
    int getChanges() const noexcept        { return changes; }
    int getGestureBegins() const noexcept  { return begins; }
    int getGestureEnds() const noexcept    { return ends; }
    float getLastValue() const noexcept    { return lastValue; }

    /** Starts counting anew. */
    void reset() noexcept                  { changes = 0; begins = 0; ends = 0; }

    /** Every gesture begun was ended, and there was at least one. */
    bool hasClosedGestures() const noexcept { return begins > 0 && begins == ends; }

private:
    void parameterValueChanged (int, float newValue) override  { lastValue = newValue; ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> changes { 0 }, begins { 0 }, ends { 0 };
    std::atomic<float> lastValue { 0.0f };
};

} // namespace tahost
