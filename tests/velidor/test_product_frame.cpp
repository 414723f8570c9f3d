// The product on the framework's block frame: the plug-in's factory, and what the product's
// processing does with audio at its default values.
#include "velidor/support/VelidorTestSupport.h"

#include <thread>

using tatest::makeProcessor;
using tatest::passesAudioBitForBit;

TEST (ProductFrame, DefaultParametersPassAudioBitForBit)
{
    for (int channels : { 1, 2 })
        for (int blockSize : { 1, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (channels) + " channels, blocks of " + juce::String (blockSize));
            auto p = makeProcessor (channels, 48000.0, blockSize);
            EXPECT_TRUE (passesAudioBitForBit (*p, channels, blockSize, blockSize == 1 ? 300 : 5));
        }
}

//==============================================================================
TEST (Factory, EachInstanceHasItsOwnTimer)
{
    auto a = makeProcessor (2);
    auto b = makeProcessor (1);
    EXPECT_TRUE (a->isTimerRunning());
    EXPECT_TRUE (b->isTimerRunning());
    EXPECT_EQ (a->getTimerInterval(), 50);
    EXPECT_EQ (b->getTimerInterval(), 50);
    EXPECT_EQ (a->wrapperType, juce::AudioProcessor::wrapperType_VST3);

    tatest::pumpMessages (120);
    a.reset();
    tatest::pumpMessages (60);
    EXPECT_TRUE (b->isTimerRunning());
}

TEST (Factory, InstancesMadeAndDestroyedOnSeveralThreads)
{
    tatest::ensureMessageManager();
    auto keep = makeProcessor (2);   // the log stays open throughout

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([]
        {
            for (int i = 0; i < 5; ++i)
            {
                std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
                p->setRateAndBufferSizeDetails (48000.0, 256);
                p->prepareToPlay (48000.0, 256);
                juce::AudioBuffer<float> block (2, 256);
                juce::MidiBuffer midi;
                block.clear();
                p->processBlock (block, midi);
            }
        });
    for (auto& t : threads)
        t.join();

    EXPECT_NE (TaJuceProcessorBase::getProcessWideLogFile(), juce::File());
    EXPECT_EQ (VelidorProcessor::getRegisteredInstances().size(), 1);
}
