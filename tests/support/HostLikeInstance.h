#pragma once

// What a host does around a processor, for tests, the alignment demo and the test rigs:
// JUCE's message manager on the calling thread, the message loop run for a while, and a mono
// or stereo layout on both sides before prepareToPlay. No GoogleTest here (the demo uses it).

#include <juce_audio_processors/juce_audio_processors.h>

namespace tatest
{
/** JUCE's message manager on the calling thread, so timers and message-thread checks work.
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
} // namespace tatest
