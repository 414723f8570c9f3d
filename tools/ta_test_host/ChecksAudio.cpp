// Host checks of the audio path: passthrough, the host's bypass, and the channel layouts.
#include "CheckHelpers.h"

#include "AudioStream.h"
#include "ExpectedParameters.h"
#include "PluginState.h"
#include "Vst2Direct.h"

#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>

namespace tahost
{

namespace
{

//==============================================================================
// passthrough: with default parameters the audio comes out as it went in
// (delayed by the reported latency, if any), bit for bit.

void compareStream (CheckContext& ctx, const AudioStream& stream, int latency, juce::int64 from,
                    juce::int64 to, const juce::String& what)
{
    // Input channel ch is compared with output channel ch, so unequal counts cannot be compared
    // sample by sample. The mismatch is recorded as one failure and no channel is compared.
    if (stream.getNumOutputs() != stream.getNumInputs())
    {
        ctx.fail (what + ": " + juce::String (stream.getNumInputs()) + " inputs but "
                  + juce::String (stream.getNumOutputs()) + " outputs");
        return;
    }

    // A non-empty text from compareDelayed counts as a difference. Each channel is compared and
    // reported on its own, so a fault in the right channel still shows when the left one also
    // fails.
    for (int ch = 0; ch < stream.getNumOutputs(); ++ch)
    {
        const auto diff = compareDelayed (stream.getInput (ch), stream.getOutput (ch), latency, from, to);

        if (diff.isNotEmpty())
            ctx.fail (what + ", channel " + juce::String (ch) + ": " + diff);
    }
}

} // namespace

// Each layout gets a fresh instance. A null instance ends the whole check, because createInstance
// has already recorded that failure. A refused layout fails only that layout, and the loop goes on
// to the next one.
void checkPassthrough (CheckContext& ctx)
{
    // The sizes run from a single sample to 4096, which is also the maximum prepared for the
    // varying-size run below.
    const int blockSizes[] = { 1, 64, 512, 4096 };
    // numBlocks = max(8, 8192 / blockSize). Blocks of 1 run 8192 times, blocks of 64 run 128
    // times, and blocks of 4096 run 8 times (32768 samples). Every size therefore covers at least
    // 8192 samples and at least eight blocks.
    constexpr int minSamples = 8192, minBlocks = 8;

    for (int numChannels : { 1, 2 })
    {
        const juce::String layoutName = numChannels == 1 ? "mono" : "stereo";
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        if (! setMainLayout (*instance, numChannels, numChannels))
        {
            ctx.fail (layoutName + " layout refused");
            continue;
        }

        // Seeds start at 1000 for mono and 2000 for stereo and are incremented before each stream,
        // so every stream gets its own input: mono uses 1001 to 1005 and stereo uses 2001 to 2005.
        juce::int64 seed = 1000 * numChannels;

        for (int blockSize : blockSizes)
        {
            prepare (*instance, blockSize);
            // Latency is read after each prepare, so a latency that depends on the block size is
            // the one used for that size.
            const int latency = instance->getLatencySamples();

            if (latency != 0)
                ctx.note (layoutName + ": the plug-in reports a latency of " + juce::String (latency)
                          + " samples; comparing with the input delayed by it");

            AudioStream stream (*instance, ++seed);
            const int numBlocks = juce::jmax (minBlocks, minSamples / blockSize);

            for (int i = 0; i < numBlocks; ++i)
                stream.process (blockSize);

            // Comparison starts at the latency because the first latency output samples have no
            // delayed input to match.
            compareStream (ctx, stream, latency, latency, stream.getLength(),
                           layoutName + ", blocks of " + juce::String (blockSize));
            // Resources are released before the next prepare, so each block size starts from a
            // fresh prepare/release pair on the same instance.
            instance->releaseResources();
        }

        // Hosts vary the block size up to the prepared maximum.
        prepare (*instance, 4096);
        // Latency is read again after the prepare at 4096, not carried over from the last fixed
        // size.
        const int latency = instance->getLatencySamples();
        AudioStream stream (*instance, ++seed);

        // These sizes add up to 10123 samples. None exceeds the prepared 4096, and odd sizes such
        // as 17, 3 and 333 come between the large ones.
        for (int size : { 1, 4096, 17, 512, 3, 1000, 64, 4095, 2, 333 })
            stream.process (size);

        compareStream (ctx, stream, latency, latency, stream.getLength(), layoutName + ", varying block sizes");
        instance->releaseResources();
    }
}

namespace
{

//==============================================================================
// bypass: the host's bypass outputs the input delayed by the reported latency,
// bit for bit, also while the plug-in's own settings change the audio.

} // namespace

// Unlike passthrough, only the bypassed stretches are compared; the processed stretches between
// them just carry the plug-in through its own state.
void checkBypass (CheckContext& ctx)
{
    for (int numChannels : { 1, 2 })
    {
        const juce::String layoutName = numChannels == 1 ? "mono" : "stereo";
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        if (! setMainLayout (*instance, numChannels, numChannels))
        {
            ctx.fail (layoutName + " layout refused");
            continue;
        }

        // A missing bypass parameter is only noted, not failed, because the host still bypasses
        // without it.
        if (instance->getBypassParameter() == nullptr)
            ctx.note (layoutName + ": the host sees no bypass parameter; JUCE's hosting falls back to its own pass-through");

        prepare (*instance, 1024);

        // Make processing audible, so that a bypass that still processes shows.
        if (instance->getParameters().size() >= numExpectedParameters)
        {
            // These writes happen only when there are at least numExpectedParameters parameters,
            // so the indices exist. Both polarities are inverted and the two channels get
            // different delays, so any processing that leaks into a bypassed stretch changes the
            // output.
            auto& params = instance->getParameters();
            params[polarityLIndex]->setValue (1.0f);
            params[delayAmountLIndex]->setValue (100.0f / delayParameterScale);
            params[polarityRIndex]->setValue (1.0f);
            params[delayAmountRIndex]->setValue (37.0f / delayParameterScale);
        }

        // The seed is 78 for mono and 79 for stereo.
        AudioStream stream (*instance, 77 + numChannels);
        struct Segment { juce::int64 start, end; };
        juce::Array<Segment> bypassed;

        // Each call records the stream positions before and after its blocks; only bypassed calls
        // keep them as a segment.
        auto run = [&] (std::initializer_list<int> sizes, bool bypass)
        {
            const auto start = stream.getLength();

            for (int size : sizes)
                stream.process (size, bypass);

            if (bypass)
                bypassed.add ({ start, stream.getLength() });
        };

        // The positions trace as follows. The stream processes 4096 samples, bypasses 2925 to give
        // [4096, 7021), processes 12288, then bypasses 3079 to give [19309, 22388). The odd sizes
        // 1, 300 and 7 put the switches off block boundaries.
        run ({ 1024, 1024, 1024, 1024 }, false);
        run ({ 512, 1, 64, 1024, 300, 1024 }, true);
        run ({ 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024 }, false);
        run ({ 1024, 1024, 7, 1024 }, true);

        // Latency is read once, after all runs, and the same value is used for both stretches.
        const int latency = instance->getLatencySamples();
        ctx.note (layoutName + ": reported latency " + juce::String (latency) + " samples");

        // Each stretch is compared over exactly its own range, with no samples skipped at its
        // start.
        for (int i = 0; i < bypassed.size(); ++i)
            compareStream (ctx, stream, latency, bypassed[i].start, bypassed[i].end,
                           layoutName + ", bypassed stretch " + juce::String (i + 1));

        instance->releaseResources();
    }
}

namespace
{

//==============================================================================
// layouts: mono/mono and stereo/stereo are accepted, mixed layouts refused.

struct LayoutCase
{
    int numInputs, numOutputs;
    bool accepted;
};

// Stereo comes first and last, and each refused case comes right after an accepted one. Every
// refused request is therefore made against a known layout: stereo before 1/2 and mono before 2/1.
const LayoutCase layoutCases[] =
{
    { 2, 2, true },
    { 1, 2, false },
    { 1, 1, true },
    { 2, 1, false },
    { 2, 2, true },
};

void checkLayoutsVst3 (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    // JUCE's VST3 hosting asks the plug-in (setBusArrangements) while the
    // instance is not processing.
    for (auto& c : layoutCases)
    {
        instance.releaseResources();
        // Only the main input and output buses (index 0) are changed; any other buses keep what
        // the instance has.
        auto layout = instance.getBusesLayout();
        layout.getChannelSet (true, 0) = c.numInputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.getChannelSet (false, 0) = c.numOutputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        // Both the supported answer and the result of applying the layout must match the
        // expectation, so each can fail on its own.
        const bool supported = instance.checkBusesLayoutSupported (layout);
        // This snapshot lets a refused request be checked for leaving the layout untouched.
        const auto before = describeLayout (instance);
        const bool applied = instance.setBusesLayout (layout);

        if (supported != c.accepted)
            ctx.fail (layoutText (c.numInputs, c.numOutputs) + (c.accepted ? " refused" : " accepted"));

        // The else-if runs only when the apply result matched and was a refusal, so a refused
        // layout is checked for side effects exactly once.
        if (applied != c.accepted)
            ctx.fail ("setting " + layoutText (c.numInputs, c.numOutputs) + (c.accepted ? " failed" : " succeeded"));
        else if (! applied && describeLayout (instance) != before)
            ctx.fail ("a refused " + layoutText (c.numInputs, c.numOutputs) + " changed the layout to " + describeLayout (instance));
    }
}

void checkLayoutsVst2 (CheckContext& ctx, juce::AudioPluginInstance& instance)
{
    // JUCE's VST2 hosting only compares channel counts with the module's pin
    // counts and ignores the plug-in's answer to effSetSpeakerArrangement, so
    // ask the plug-in directly, as VST2 hosts do.
    ctx.note ("JUCE's VST2 hosting accepts any layout within the pin counts; asking the plug-in with effSetSpeakerArrangement");

    auto* effect = getVst2Effect (instance);

    if (effect == nullptr)
    {
        ctx.fail ("the VST2 instance gives no AEffect");
        return;
    }
    // These start as whatever the plug-in reports before any request; the return value is ignored
    // here.
    int currentIns = -1, currentOuts = -1;
    vst2GetSpeakerArrangement (effect, currentIns, currentOuts);

    for (auto& c : layoutCases)
    {
        // A nonzero return from the request counts as accepted.
        const bool accepted = vst2SetSpeakerArrangement (effect, c.numInputs, c.numOutputs) != 0;
        int ins = -1, outs = -1;
        const bool known = vst2GetSpeakerArrangement (effect, ins, outs);

        if (accepted != c.accepted)
            ctx.fail (layoutText (c.numInputs, c.numOutputs) + (c.accepted ? " refused" : " accepted"));

        // The expected arrangement follows only accepted requests. A refused one must leave the
        // previous arrangement in place, for example stereo after a refused 1/2.
        if (accepted)
        {
            currentIns = c.numInputs;
            currentOuts = c.numOutputs;
        }

        if (! known)
            ctx.fail ("the plug-in reports no speaker arrangement after " + layoutText (c.numInputs, c.numOutputs));
        else if (ins != currentIns || outs != currentOuts)
            ctx.fail ("after asking for " + layoutText (c.numInputs, c.numOutputs) + " the plug-in reports "
                      + layoutText (ins, outs) + ", expected " + layoutText (currentIns, currentOuts));
    }
}

} // namespace

void checkLayouts (CheckContext& ctx)
{
    {
        // This scope destroys the instance used for layout queries before the processing instances
        // are created.
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        ctx.note ("new instance: " + describeLayout (*instance));

        if (ctx.isVst3())
            checkLayoutsVst3 (ctx, *instance);
        else
            checkLayoutsVst2 (ctx, *instance);
    }

    // The accepted layouts must also process.
    for (int numChannels : { 1, 2 })
    {
        auto instance = ctx.createInstance();

        if (instance == nullptr)
            return;

        if (! setMainLayout (*instance, numChannels, numChannels))
        {
            ctx.fail ("could not set " + layoutText (numChannels, numChannels) + " for processing");
            continue;
        }

        prepare (*instance, defaultBlockSize);
        // A fixed seed of 5 and four blocks are enough to check channel counts and finiteness, not
        // exact values.
        AudioStream stream (*instance, 5);

        for (int i = 0; i < 4; ++i)
            stream.process (defaultBlockSize);

        // Channel counts are checked first, because non-finite samples are only checked on a
        // stream of the right shape.
        if (stream.getNumInputs() != numChannels || stream.getNumOutputs() != numChannels)
            ctx.fail (layoutText (numChannels, numChannels) + " processes as " + describeLayout (*instance));
        else if (! stream.isOutputFinite())
            ctx.fail (layoutText (numChannels, numChannels) + " produced non-finite samples");

        instance->releaseResources();
    }
}


} // namespace tahost
