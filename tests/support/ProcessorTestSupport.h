#pragma once

// Pieces of the framework's processor tests: the message thread, the tests' play head
// (TestPlayHead.h) and signal helpers.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/TestPlayHead.h"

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
