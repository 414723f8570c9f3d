#pragma once

// Filters and a two-filter manager for the filter manager's tests.

#include "ta_juce_helpers/analysis/filters/TaJuceFilterManagerBase.h"

#include <atomic>

namespace anatest
{
/** Multiplies the block by a constant gain; counts its runs and whether it was current. */
class GainFilter : public TaJuceFilter
{
public:
    explicit GainFilter (float g) : gain (g) {}

    void process (TaJuceProcessorBase*, juce::AudioBuffer<float>& buffer, bool isCurrent) override
    {
        buffer.applyGain (gain);
        ++runs;
        lastWasCurrent = isCurrent;
    }
    bool isReady (TaJuceProcessorBase*) override        { return ready.load(); }
    void prepare (TaJuceProcessorBase*, double rate) override   { preparedAt = rate; }

    float gain;
    int runs = 0;
    bool lastWasCurrent = false;
    double preparedAt = 0.0;
    std::atomic<bool> ready { true };
};

/** A one-pole low-pass per channel (up to eight), y += k (x - y): a filter with state. */
class OnePoleFilter : public TaJuceFilter
{
public:
    explicit OnePoleFilter (float coefficient) : k (coefficient) {}

    void process (TaJuceProcessorBase*, juce::AudioBuffer<float>& buffer, bool) override
    {
        for (int c = 0; c < juce::jmin (8, buffer.getNumChannels()); ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                x[i] = state[c] += k * (x[i] - state[c]);
        }
    }

    float k;
    float state[8] {};
};

/** A manager of two filters that the test owns. */
class TwoFilters : public TaJuceFilterManagerBase
{
public:
    TwoFilters (TaJuceProcessorBase* p, TaJuceFilter& a, TaJuceFilter& b) : TaJuceFilterManagerBase (p), m_a (a), m_b (b) {}
    TaJuceFilter* getFilter (int index) override        { return index == 0 ? &m_a : &m_b; }

private:
    TaJuceFilter& m_a;
    TaJuceFilter& m_b;
};

inline juce::AudioBuffer<float> ones (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, n);
    return b;
}
} // namespace anatest
