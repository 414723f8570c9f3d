#pragma once

// A small "host" of several instances, for the alignment tests and the alignment demo: the
// instances hear one source at their own offsets and polarities; blocks are driven by hand
// with a shared play head, and the processors' timer ticks run on the calling thread (the
// message thread).

#include "velidor/support/VelidorInstances.h"
#include "support/TestPlayHead.h"

#include <functional>
#include <vector>

namespace tatest
{
struct ChannelFeed
{
    int offset = 0;          // samples after the source
    float sign = 1.0f;       // -1: the microphone is wired inverted
    unsigned ownNoise = 0;   // non-zero: independent noise instead of the source
    bool silent = false;
};

class AlignmentRig
{
public:
    AlignmentRig (double rate = 8000.0, int block = 256) : sampleRate (rate), blockSize (block)
    {
        head.sampleRate = rate;
        head.samplePosition = startPosition;
    }

    ~AlignmentRig()
    {
        for (auto& p : processors)
            if (p != nullptr)
                p->setPlayHead (nullptr);
    }

    /** Adds an instance with one feed per channel (1 or 2). */
    VelidorProcessor& add (std::vector<ChannelFeed> channelFeeds)
    {
        auto p = makeProcessor ((int) channelFeeds.size(), sampleRate, blockSize);
        p->setPlayHead (&head);
        processors.push_back (std::move (p));
        feeds.push_back (std::move (channelFeeds));
        outputs.emplace_back();
        return *processors.back();
    }

    VelidorProcessor& operator[] (size_t i) { return *processors[i]; }

    /** A cheap, reproducible white noise: hash of the sample index (0 before sample 0). */
    static float noiseAt (juce::int64 t, unsigned seed)
    {
        if (t < 0)
            return 0.0f;
        juce::uint32 x = (juce::uint32) t * 2654435761u ^ (seed * 40503u + 0x9e3779b9u);
        x ^= x >> 15; x *= 0x2c1b3c6du; x ^= x >> 12; x *= 0x297a2d39u; x ^= x >> 15;
        return (float) ((double) x / 4294967295.0 * 2.0 - 1.0) * 0.5f;
    }

    /** The shared source at sample t: `source` when set, else the noise of seed 1. */
    float sourceAt (juce::int64 t) const
    {
        return source ? source (t) : noiseAt (t, 1);
    }

    void fill (size_t instance, juce::AudioBuffer<float>& buffer, juce::int64 position) const
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto& f = feeds[instance][(size_t) c];
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const juce::int64 t = position + i;
                float v = 0.0f;
                if (! f.silent)
                    v = f.ownNoise != 0 ? noiseAt (t, f.ownNoise) : f.sign * sourceAt (t - f.offset);
                buffer.setSample (c, i, v);
            }
        }
    }

    /** One host cycle: every instance processes one block; `between` runs after instance k. */
    void cycle (std::function<void (size_t)> between = {})
    {
        const juce::int64 position = head.samplePosition;
        for (size_t i = 0; i < processors.size(); ++i)
        {
            if (processors[i] == nullptr)
                continue;
            juce::AudioBuffer<float> b ((int) feeds[i].size(), blockSize);
            fill (i, b, position);
            juce::MidiBuffer midi;
            processors[i]->processBlock (b, midi);
            if (keepOutput)
                for (int c = 0; c < b.getNumChannels(); ++c)
                {
                    auto& out = outputs[i];
                    out.resize ((size_t) b.getNumChannels());
                    out[(size_t) c].insert (out[(size_t) c].end(), b.getReadPointer (c), b.getReadPointer (c) + blockSize);
                }
            if (between)
                between (i);
        }
        if (head.playing)
            head.advance (blockSize);
        samplesSinceTick += blockSize;
        if (samplesSinceTick >= (int) (sampleRate * 0.05))
        {
            samplesSinceTick = 0;
            tick();
        }
    }

    /** A 50 ms timer tick of every instance, in creation order. */
    void tick()
    {
        for (auto& p : processors)
            if (p != nullptr)
                p->timerCallback();
    }

    /** Runs cycles until `done` holds or the limit of cycles is reached; true when done. */
    bool runUntil (std::function<bool()> done, int maxCycles)
    {
        for (int i = 0; i < maxCycles; ++i)
        {
            if (done())
                return true;
            cycle();
            // Give the worker thread time when it is busy.
            if (VelidorProcessor::coordinator().isCalculating())
                juce::Thread::sleep (1);
        }
        return done();
    }

    bool alignmentIdle (size_t i)
    {
        auto& p = *processors[i];
        return p.getParamRecord (VelidorParam::CalculateAlignment).value == 0.0f
            && ! p.isCaptureComplete() && p.getCalculating() == 0 && ! p.isCaptureArmed();
    }

    bool allSettled()
    {
        auto* first = VelidorProcessor::getFirstRegisteredInstance();
        if (first == nullptr || first->isCalculationStarted() || VelidorProcessor::coordinator().isCalculating())
            return false;
        for (size_t i = 0; i < processors.size(); ++i)
            if (processors[i] != nullptr && ! alignmentIdle (i))
                return false;
        return true;
    }

    int delayOf (size_t i, int channel)
    {
        return VelidorProcessor::delayValueToSamples (
            processors[i]->getParamRecord (channel == 0 ? VelidorParam::DelayAmountL : VelidorParam::DelayAmountR).value);
    }

    bool invertedOf (size_t i, int channel)
    {
        return processors[i]->getParamRecord (channel == 0 ? VelidorParam::PolarityL : VelidorParam::PolarityR).value != 0.0f;
    }

    static constexpr juce::int64 startPosition = 100000;

    double sampleRate;
    int blockSize;
    TestPlayHead head;
    std::vector<ProcessorPtr> processors;
    std::vector<std::vector<ChannelFeed>> feeds;
    bool keepOutput = false;
    std::vector<std::vector<std::vector<float>>> outputs;
    /** The shared source; empty: white noise. */
    std::function<float (juce::int64)> source;
    int samplesSinceTick = 0;
};
} // namespace tatest
