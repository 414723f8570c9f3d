/*
 * Runs a hosted plug-in instance over one long stream of random audio and keeps every input and
 * output sample per channel, so checks can compare whole signals across block boundaries.
 * setMainLayout fixes the main buses before an AudioStream is built, because the stream sizes its
 * channel lists from the instance once, in its constructor. Each process call then generates
 * input, records it, runs the plug-in in place and records what comes back. compareDelayed checks
 * a recorded output bit for bit against a delayed and scaled input.
 */
#include "AudioStream.h"

#include <cmath>
#include <cstring>

namespace tahost
{

// One channel gives mono; any other count gives JUCE's canonical set for that count, so 2 gives
// stereo.
static juce::AudioChannelSet channelSetFor (int numChannels)
{
    return numChannels == 1 ? juce::AudioChannelSet::mono()
                            : juce::AudioChannelSet::canonicalChannelSet (numChannels);
}

bool setMainLayout (juce::AudioPluginInstance& instance, int numInputs, int numOutputs)
{
    // The layout is changed on a released instance, so callers must call prepareToPlay again
    // before processing.
    instance.releaseResources();

    auto layout = instance.getBusesLayout();

    // A plug-in without a main input or output bus is refused without asking it.
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.getChannelSet (true, 0) = channelSetFor (numInputs);
    layout.getChannelSet (false, 0) = channelSetFor (numOutputs);

    // The channel counts may change here, so an AudioStream must be built after this call, never
    // before.
    return instance.setBusesLayout (layout);
}

juce::String describeLayout (const juce::AudioProcessor& processor)
{
    return juce::String (processor.getTotalNumInputChannels()) + " in / "
         + juce::String (processor.getTotalNumOutputChannels()) + " out";
}

// The same seed gives the same input sequence, so a failing run can be repeated exactly.
AudioStream::AudioStream (juce::AudioPluginInstance& p, juce::int64 seed)
    : instance (p), random (seed)
{
    inputs.resize ((size_t) instance.getTotalNumInputChannels());
    outputs.resize ((size_t) instance.getTotalNumOutputChannels());
}

void AudioStream::process (int numSamples, bool bypassed)
{
    const int numIns = getNumInputs();
    const int numOuts = getNumOutputs();

    // The plug-in works in place, so the buffer needs as many channels as the larger side, and at
    // least one. For example, 1 in and 2 out gives 2 channels. The clear leaves channel 1 silent
    // on input.
    buffer.setSize (juce::jmax (1, numIns, numOuts), numSamples, false, false, true);
    buffer.clear();

    for (int ch = 0; ch < numIns; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        // nextFloat is in [0, 1), so the input lies in [-1, 1).
        for (int i = 0; i < numSamples; ++i)
            data[i] = random.nextFloat() * 2.0f - 1.0f;

        // The input is copied before processing, because processBlock overwrites the same buffer.
        inputs[(size_t) ch].insert (inputs[(size_t) ch].end(), data, data + numSamples);
    }

    // The MIDI buffer is emptied each block, so nothing the plug-in wrote to it last time is fed
    // back.
    midi.clear();

    if (bypassed)
        instance.processBlockBypassed (buffer, midi);
    else
        instance.processBlock (buffer, midi);

    for (int ch = 0; ch < numOuts; ++ch)
    {
        auto* data = buffer.getReadPointer (ch);
        outputs[(size_t) ch].insert (outputs[(size_t) ch].end(), data, data + numSamples);
    }

    // Counts samples per channel, not across channels.
    length += numSamples;
}

// Scans everything recorded so far, so the cost grows with the stream's length.
bool AudioStream::isOutputFinite() const
{
    for (auto& channel : outputs)
        for (auto v : channel)
            if (! std::isfinite (v))
                return false;

    return true;
}

// Comparing raw bits tells -0 from +0, and it lets NaNs with identical bits count as equal, where
// == would not.
static juce::uint32 bitsOf (float v)
{
    juce::uint32 bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

juce::String compareDelayed (const std::vector<float>& input, const std::vector<float>& output,
                             int latency, juce::int64 from, juce::int64 to, float gain)
{
    // Only the end is clamped to the recorded output.
    to = juce::jmin (to, (juce::int64) output.size());

    juce::int64 differences = 0, first = -1;
    float firstExpected = 0, firstActual = 0;

    for (auto i = from; i < to; ++i)
    {
        // With latency 64, sample 10 maps to source -54 and expects 0; sample 100 expects gain
        // times input[36].
        const auto source = i - latency;
        // Sources past the recorded input also count as zero.
        const float expected = gain * ((source >= 0 && source < (juce::int64) input.size()) ? input[(size_t) source] : 0.0f);
        const float actual = output[(size_t) i];

        // With an inverted gain the sign of a zero is the plug-in's business.
        const bool same = bitsOf (expected) == bitsOf (actual)
                       || (gain != 1.0f && expected == 0.0f && actual == 0.0f);

        // Every differing sample is counted, but only the first one's position and values are kept
        // for the message.
        if (! same)
        {
            if (differences++ == 0)
            {
                first = i;
                firstExpected = expected;
                firstActual = actual;
            }
        }
    }

    // An empty string is the caller's sign of a bit-exact match.
    if (differences == 0)
        return {};

    // For example: "3 of 4096 samples differ, first at sample 70 (expected 0.5, got 0.49999997)",
    // with nine digits shown.
    return juce::String (differences) + " of " + juce::String (to - from) + " samples differ, first at sample "
         + juce::String (first) + " (expected " + juce::String (firstExpected, 9)
         + ", got " + juce::String (firstActual, 9) + ")";
}

} // namespace tahost
