// The audio path of the analysis toolkit, counted on its thread (support/AudioThreadProbe):
// every block operation of the frame processor, with a window and a hook that feeds every kind
// of frequency-domain observer, the filter manager's blocks and switches, and the time-domain
// observers take no lock, wait for nothing, allocate nothing and fault in no page in steady
// state, while display threads read the observers all along.

#include "AnalysisTestSupport.h"
#include "filters/FilterManagerTestSupport.h"
#include "observers/ObserverTestSupport.h"
#include "support/AudioThreadProbe.h"
#include "support/TestProcessor.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainRms.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainPeak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace anatest;

namespace
{
/** The calling thread took no lock, waited for nothing, allocated nothing and faulted in no
    page while it counted (what the build can count). */
void expectNothingCounted()
{
    const auto counts = ta_test::threadCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.allocatedBytes, 0);
    if (ta_test::locksCounted())
    {
        EXPECT_EQ (counts.locks, 0);
        EXPECT_EQ (counts.waits, 0) << "the audio thread never waits for a display";
    }
    if (ta_test::faultsMeaningful())
    {
        EXPECT_EQ (counts.minorFaults + counts.majorFaults, 0);
    }
}
}

TEST (AnalysisAudioThread, FrameProcessingAndObserversInSteadyState)
{
    const int N = 2048, block = 512, channels = 2;
    HopProcessor overlapAdd (N, N / 4), wholeFrames (N, N), analysis (N, N / 2), frameAnalysis (N, N);

    TaJuceObserverFrequencyDomainLegacy::Ptr legacy (new TaJuceObserverFrequencyDomainLegacy (channels, N, 48000.0f));
    TaJuceObserverFrequencyDomainAverage::Ptr average (new TaJuceObserverFrequencyDomainAverage (channels, N, 48000.0f));
    TaJuceObserverFrequencyDomainPeak::Ptr peak (new TaJuceObserverFrequencyDomainPeak());
    TaJuceObserverFrequencyDomainComplex::Ptr complex (new TaJuceObserverFrequencyDomainComplex (channels, N));
    legacy->enableComplexCopy();
    average->setWeighting (true, 1);
    peak->prepare (channels, N, 48000.0f);

    ObserverHook hook;
    hook.observers = { legacy.get(), average.get(), peak.get(), complex.get() };
    for (auto* p : { &overlapAdd, &wholeFrames, &analysis, &frameAnalysis })
    {
        p->setWindow (new FFTWindow (N, FFTWindow::hann));
        p->setSpectrumHook (&hook);
        p->prepare (channels, block);
    }

    // Displays on their own threads, reading as fast as they can.
    std::atomic<bool> done { false };
    std::vector<std::thread> displays;
    displays.emplace_back ([&] { while (! done) { const TaJuceObserverFrequencyDomainLegacy::ScopedRead r (*legacy); legacy->markConsumed(); } });
    displays.emplace_back ([&] { FreqDataStore<double> l (channels, N), p (channels, N); while (! done) peak->readLevelsAndPeaksInto (l, p); });
    displays.emplace_back ([&] { Spectrum::Ptr s; while (! done) { complex->readDoubleBufferedData (s); const TaJuceObserverFrequencyDomainLegacy::ScopedRead r (*average); } });

    const auto input = whiteNoise (channels, block * 64, 0.3f, 17u);
    juce::AudioBuffer<float> work (channels, block);
    auto runBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, input, c, (b % 64) * block, block);
            overlapAdd.processBlockOverlapAdd (work);
            wholeFrames.processFrames (work);
            analysis.analyseOverlapAdd (work);
            frameAnalysis.analyseFrames (work);
        }
    };

    ta_test::warmThreadStack();
    runBlocks (64);   // every buffer and kernel touched once

    ta_test::resetThreadCounts();
    {
        const ta_test::ScopedCounting counting;
        runBlocks (400);
    }
    done = true;
    for (auto& t : displays)
        t.join();

    expectNothingCounted();
    EXPECT_GT (legacy->getSwapCount(), 0);
    EXPECT_LE (analysis.getNumOutputSamplesWaiting(), N) << "what analysis drops keeps pace with its input";
}

TEST (AnalysisAudioThread, TimeDomainObserversAndFilterSwitchesInSteadyState)
{
    // Stereo blocks (of changing sizes up to the prepared one) through a filter manager whose
    // switches another thread requests all along; six-channel blocks into correlation observers
    // (by index, and by role through the processor's speaker format) and RMS observers, while a
    // display reads them all.
    constexpr int channels = 6, maxBlock = 512;
    auto processor = tatest::makeTestProcessor (2, 48000.0, maxBlock, juce::AudioProcessor::wrapperType_VST3, false);
    processor->forcedChannels = channels;   // the speaker format of six channels (format 1)
    processor->processingStarted = true;
    processor->setLatencySamples (32);

    GainFilter pass (1.0f), invert (-1.0f);
    TwoFilters manager (processor.get(), pass, invert);
    manager.prepare (48000.0);
    ASSERT_TRUE (manager.switchFilters());

    // The first switch after prepare already finds its scratch made.
    juce::AudioBuffer<float> first (2, maxBlock);
    first.clear();
    ASSERT_TRUE (manager.switchFilters());
    ta_test::warmThreadStack();
    ta_test::resetThreadCounts();
    {
        const ta_test::ScopedCounting counting;
        manager.process (first, false, true, nullptr);
    }
    EXPECT_EQ (ta_test::threadCounts().allocations, 0) << "the first switch";
    ASSERT_FALSE (manager.isSwitching());

    TaJuceObserverTimeDomainCorrelation::Ptr byIndex (new TaJuceObserverTimeDomainCorrelation (0, 1, 1024));
    TaJuceObserverTimeDomainCorrelation::Ptr byRole (new TaJuceObserverTimeDomainCorrelation (0, 2, 1000, processor.get()));
    TaJuceObserverTimeDomainRms::Ptr mid (new TaJuceObserverTimeDomainRms (TaJuceObserverTimeDomainLevel::midChannel));
    TaJuceObserverTimeDomainRms::Ptr side (new TaJuceObserverTimeDomainRms (TaJuceObserverTimeDomainLevel::sideChannel));
    TaJuceObserverTimeDomainRms::Ptr centre (new TaJuceObserverTimeDomainRms (2));
    mid->setWindowLength (700);

    std::atomic<bool> done { false }, switcherStarted { false };
    std::atomic<int> switches { 0 };
    std::thread display ([&]
    {
        while (! done)
        {
            volatile float sink = byIndex->getSmoothedCorrelation() + byRole->getHistogram (50)
                                + mid->getLevelDb() + side->getLevel() + centre->getLevelDb();
            juce::ignoreUnused (sink);
        }
    });
    std::thread switcher ([&]
    {
        switcherStarted = true;
        while (! done)
        {
            if (manager.switchFilters())
                ++switches;
            std::this_thread::yield();
        }
    });
    while (! switcherStarted)
        std::this_thread::yield();

    const auto input = whiteNoise (channels, maxBlock * 16, 0.3f, 5u);
    juce::AudioBuffer<float> work (channels, maxBlock);
    const int sizes[] = { 512, 480, 256, 64, 511, 128 };
    auto runBlocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            const int n = sizes[b % 6];
            work.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, input, c, (b % 16) * maxBlock, n);
            juce::AudioBuffer<float> stereoPart (work.getArrayOfWritePointers(), 2, n);   // refers to work's channels
            manager.process (stereoPart, false, true, nullptr);
            for (auto* o : { static_cast<TaJuceObserverTimeDomain*> (byIndex.get()), static_cast<TaJuceObserverTimeDomain*> (byRole.get()),
                             static_cast<TaJuceObserverTimeDomain*> (mid.get()), static_cast<TaJuceObserverTimeDomain*> (side.get()),
                             static_cast<TaJuceObserverTimeDomain*> (centre.get()) })
                o->observeAudio (work);
        }
    };

    ta_test::warmThreadStack();
    runBlocks (64);

    ta_test::resetThreadCounts();
    const int switchesBefore = switches.load();
    {
        // At least 600 blocks and three switches (the switcher shares a loaded machine: past
        // the first 20000 blocks, which a busy machine may run before the switcher is given a
        // processor, the blocks go on for up to 20 s until it has switched three times).
        const auto runsEnd = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        const ta_test::ScopedCounting counting;
        for (int run = 0; run < 6 || (switches.load() - switchesBefore < 3
                                      && (run < 200 || std::chrono::steady_clock::now() < runsEnd)); ++run)
            runBlocks (100);
    }
    const int switchesDuring = switches.load() - switchesBefore;
    done = true;
    display.join();
    switcher.join();

    expectNothingCounted();
    EXPECT_GT (switchesDuring, 0) << "the blocks crossfaded while they were counted";
    EXPECT_NE (byRole->getHistogram (50) + byIndex->getHistogram (50), 0.0f) << "the observers measured";
}
