#pragma once

// Shared pieces of the processor tests: a message loop, processors made through the
// plug-in factory, a play head under the test's control, and signal helpers.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "velidor/VelidorProcessor.h"

#include <memory>
#include <random>

namespace tatest
{
/** JUCE's message manager on the test thread, so timers and message-thread checks work.
    (JUCE itself is initialised and shut down by the test environment, TestEnvironment.cpp.) */
inline void ensureMessageManager()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

/** Runs the message loop for a while (timers fire). */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** A play head the test drives. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        if (giveSamples)
            info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds (sampleRate > 0 ? (double) samplePosition / sampleRate : 0.0);
        if (hasFrameRate)
            info.setFrameRate (frameRate);
        return info;
    }

    void advance (int numSamples) { samplePosition += numSamples; }

    bool hasPosition = true;
    bool playing = true;
    bool giveSamples = true;
    bool hasFrameRate = false;
    FrameRate frameRate;
    juce::int64 samplePosition = 0;
    double sampleRate = 48000.0;
};

struct ProcessorDeleter
{
    void operator() (juce::AudioProcessor* p) const { delete p; }
};
using ProcessorPtr = std::unique_ptr<VelidorProcessor, ProcessorDeleter>;

/** Gives a processor a mono or stereo layout on both sides and prepares it, as a host does. */
inline void prepareWithLayout (juce::AudioProcessor& p, int numChannels, double sampleRate, int blockSize)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p.setBusesLayout (layout);
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

/** A processor made the way every host adapter makes it (factory, timer started). */
inline ProcessorPtr makeProcessor (int numChannels = 2, double sampleRate = 48000.0, int blockSize = 512,
                                   juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    ensureMessageManager();
    // What the plug-in client does for every host adapter.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto* raw = createPluginFilter();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto* p = dynamic_cast<VelidorProcessor*> (raw);
    if (p == nullptr)
    {
        delete raw;
        return {};
    }

    prepareWithLayout (*p, numChannels, sampleRate, blockSize);
    return ProcessorPtr (p);
}

inline juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, d (rng));
    return b;
}

inline bool bitIdentical (const float* a, const float* b, int n)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}
} // namespace tatest
