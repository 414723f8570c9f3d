#pragma once

// The display gallery's processor for the gallery benchmarks, made and prepared as a host makes
// it, and its audio: blocks into it at real-time pace on a thread of its own (the processor makes
// its signal itself: the blocks are silence).

#include "GalleryProcessor.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace bench
{
class GalleryFeeder
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit GalleryFeeder (juce::AudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~GalleryFeeder()     { done = true; thread.join(); }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const double blockMs = 1000.0 * blockSize / sampleRate;
        double due = juce::Time::getMillisecondCounterHiRes();
        while (! done)
        {
            block.clear();
            processor.processBlock (block, midi);
            due += blockMs;
            const double wait = due - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (wait * 1000.0)));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> done { false };
    std::thread thread;
};

/** The gallery's processor, as a VST3 host makes it, prepared for the feeder's rate and blocks. */
inline std::unique_ptr<tagallery::GalleryProcessor> makeGalleryProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    std::unique_ptr<tagallery::GalleryProcessor> processor (new tagallery::GalleryProcessor());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->setRateAndBufferSizeDetails (GalleryFeeder::sampleRate, GalleryFeeder::blockSize);
    processor->prepareToPlay (GalleryFeeder::sampleRate, GalleryFeeder::blockSize);
    return processor;
}
} // namespace bench
