#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace tahost
{

/** Releases the instance's resources and asks for a main-bus layout of
    numInputs in and numOutputs out (1 = mono, 2 = stereo). Returns whether the
    hosted instance accepted it. */
bool setMainLayout (juce::AudioPluginInstance& instance, int numInputs, int numOutputs);

juce::String describeLayout (const juce::AudioProcessor& processor);

/** Feeds a prepared instance one continuous stream of random audio, block by
    block, and keeps the whole input and output per channel, so that checks can
    compare them across block boundaries. */
class AudioStream
{
public:
    AudioStream (juce::AudioPluginInstance& instance, juce::int64 seed);

    /** Processes one block of numSamples (processBlock, or processBlockBypassed
        as a host's bypass does) with fresh random input. */
    void process (int numSamples, bool bypassed = false);

    int getNumInputs() const noexcept   { return (int) inputs.size(); }
    int getNumOutputs() const noexcept  { return (int) outputs.size(); }
    juce::int64 getLength() const noexcept { return length; }

    const std::vector<float>& getInput (int channel) const   { return inputs[(size_t) channel]; }
    const std::vector<float>& getOutput (int channel) const  { return outputs[(size_t) channel]; }

    /** True when every output sample so far is a finite number. */
    bool isOutputFinite() const;

private:
    juce::AudioPluginInstance& instance;
    juce::Random random;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> inputs, outputs;
    juce::int64 length = 0;
};

/** Compares output[from, to) with the input delayed by latency samples (zeros
    before the stream began) and multiplied by gain (1 or -1, both exact), bit
    for bit. Returns an empty string when they are identical, else a
    description of the differences. */
juce::String compareDelayed (const std::vector<float>& input, const std::vector<float>& output,
                             int latency, juce::int64 from, juce::int64 to, float gain = 1.0f);

} // namespace tahost
