// The audio path of the spectral toolkit, counted on its thread (support/AudioThreadProbe):
// every block operation of the frame processor, with a window and a hook that feeds every kind
// of frequency-domain observer, takes no lock, waits for nothing, allocates nothing and faults
// in no page in steady state, while three display threads read the observers all along.

#include "AnalysisTestSupport.h"
#include "observers/ObserverTestSupport.h"
#include "support/AudioThreadProbe.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainPeak.h"

#include <gtest/gtest.h>

#include <thread>

using namespace anatest;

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

    const auto counts = ta_test::threadCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.allocatedBytes, 0);
    if (ta_test::locksCounted())
    {
        EXPECT_EQ (counts.locks, 0);
        EXPECT_EQ (counts.waits, 0) << "the writer never waits for a display";
    }
    if (ta_test::faultsMeaningful())
    {
        EXPECT_EQ (counts.minorFaults + counts.majorFaults, 0);
    }
    EXPECT_GT (legacy->getSwapCount(), 0);
    EXPECT_LE (analysis.getNumOutputSamplesWaiting(), N) << "what analysis drops keeps pace with its input";
}
