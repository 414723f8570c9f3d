#pragma once

// A fake AudioSuite host and a test product processor that records what the AudioSuite
// processor hands to its hooks.

#include "support/TestProcessor.h"
#include "ta_juce_helpers/processor/aax/TaAaxHostProcessorServices.h"
#include "ta_juce_helpers/processor/aax/TarvoAudiosuiteProcessor.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace tatest
{
/** The host side of an AudioSuite process: a source of known audio that it delivers from
    any location, the location of the next window, and a record of every read. */
class FakeAudioSuiteHost : public TaAaxHostProcessorServices
{
public:
    /** Source audio: distinct for every channel and position, exact in a float. */
    static float sourceSample (int channel, std::int64_t position)
    {
        return (float) (position + 1) + (float) channel * 1.0e6f;
    }

    struct Read
    {
        std::int64_t location;
        std::int32_t asked;
        std::int32_t delivered;
    };

    juce::AudioProcessor* getPluginInstance() override  { return plugin; }
    std::int64_t getLocation() override                 { return location; }

    std::int32_t getAudio (float* const* ins, std::int32_t inCount, std::int64_t at, std::int32_t* ioNumSamples) override
    {
        const std::int32_t asked = *ioNumSamples;
        const auto left = std::max<std::int64_t> (0, selectionEnd - at);
        const std::int32_t delivered = (std::int32_t) std::max<std::int64_t> (0, std::min<std::int64_t> ({ asked, maxDelivered, left }));

        for (int c = 0; c < inCount; ++c)
            if (ins[c] != nullptr)
                for (int i = 0; i < delivered; ++i)
                    ins[c][i] = sourceSample (c, at + i);

        *ioNumSamples = delivered;
        reads.push_back ({ at, asked, delivered });
        return result;
    }

    juce::AudioProcessor* plugin = nullptr;
    std::int64_t location = 0;
    /** The host delivers at most this many samples per read... */
    std::int32_t maxDelivered = std::numeric_limits<std::int32_t>::max();
    /** ...and nothing from the end of the selection on. */
    std::int64_t selectionEnd = std::numeric_limits<std::int64_t>::max();
    /** What every read returns. */
    std::int32_t result = 0;
    std::vector<Read> reads;
};

/** The buffers the host hands over for one window: inputs, and outputs filled with a marker
    value so that untouched samples show. */
struct AudioSuiteWindow
{
    static constexpr float marker = -7.0f;

    AudioSuiteWindow (int numIns, int numOuts, int size)
        : ins (std::max (1, numIns), size), outs (std::max (1, numOuts), size)
    {
        ins.clear();
        for (int c = 0; c < outs.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (outs.getWritePointer (c), marker, size);
        for (int c = 0; c < numIns; ++c)
            inPtrs.push_back (ins.getWritePointer (c));
        for (int c = 0; c < numOuts; ++c)
            outPtrs.push_back (outs.getWritePointer (c));
    }

    juce::AudioBuffer<float> ins, outs;
    std::vector<float*> inPtrs, outPtrs;
};

/** A test product processor that records the AudioSuite hooks the base calls. */
class AudioSuiteRecordingProcessor : public TestProcessor
{
public:
    struct Block
    {
        int hook;                           // 101 analysis, 102 render
        int mode;                           // processingMode while the hook ran
        int numSamples;
        bool underCallbackLock;
        std::vector<const float*> channels;
        std::vector<float> firstSamples;    // first sample of each channel
    };

    void analyseAudioSuiteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        record (101, buffer);
        TestProcessor::analyseAudioSuiteBlock (buffer, midi);
    }

    void renderAudioSuiteBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        record (102, buffer);
        if (invertOnRender)
            buffer.applyGain (-1.0f);
        TestProcessor::renderAudioSuiteBlock (buffer, midi);
    }

    void audioSuiteActiveChanged (bool active) override  { events.add (active ? "active" : "inactive"); }
    void audioSuiteAnalysisStarting() override           { events.add ("analysis starting"); TestProcessor::audioSuiteAnalysisStarting(); }
    void audioSuiteRenderStarting() override             { events.add ("render starting"); TestProcessor::audioSuiteRenderStarting(); }
    void audioSuiteAnalysisFinished() override           { events.add ("analysis finished"); }
    void audioSuiteRenderFinished() override             { events.add ("render finished"); }

    std::vector<int> blockSizes() const
    {
        std::vector<int> sizes;
        for (auto& b : blocks)
            sizes.push_back (b.numSamples);
        return sizes;
    }

    std::vector<Block> blocks;
    juce::StringArray events;
    bool invertOnRender = false;

private:
    void record (int hook, juce::AudioBuffer<float>& buffer)
    {
        Block b { hook, processingMode.load(), buffer.getNumSamples(), false, {}, {} };

        // Another thread finds the callback lock taken exactly when this thread holds it.
        const auto& lock = getCallbackLock();
        std::thread probe ([&lock, &b]
        {
            if (lock.tryEnter())
                lock.exit();
            else
                b.underCallbackLock = true;
        });
        probe.join();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            b.channels.push_back (buffer.getReadPointer (c));
            b.firstSamples.push_back (buffer.getNumSamples() > 0 ? buffer.getSample (c, 0) : 0.0f);
        }
        blocks.push_back (std::move (b));
    }
};

using RecordingProcessorPtr = std::unique_ptr<AudioSuiteRecordingProcessor, TestProcessorDeleter>;

/** A recording processor made for the AAX wrapper, laid out and prepared, with a latency. */
inline RecordingProcessorPtr makeRecordingProcessor (int numChannels, int latency)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    RecordingProcessorPtr p (new AudioSuiteRecordingProcessor());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    prepareWithLayout (*p, numChannels, 48000.0, 512);
    p->setLatencySamples (latency);
    return p;
}

/** An AudioSuite processor made by its factory and attached to a host. */
inline std::unique_ptr<AAXClasses::TarvoAudiosuiteProcessor> makeAudioSuiteProcessor (FakeAudioSuiteHost& host)
{
    std::unique_ptr<AAXClasses::TarvoAudiosuiteProcessor> p (AAXClasses::TarvoAudiosuiteProcessor::Create());
    p->Initialize (&host);
    return p;
}
} // namespace tatest
