#pragma once

// Pieces of the processor tests: the message thread, a play head under the test's control,
// and signal helpers.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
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
