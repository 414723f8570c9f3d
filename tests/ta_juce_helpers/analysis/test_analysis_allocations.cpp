// Runs with the counting allocator (support/AllocationCounter.cpp): steady-state use of
// stores and windows, and the graphs' fetches and peak holds, allocates nothing.

#include "graphs/GraphTestSupport.h"
#include "support/AllocationCounter.h"
#include "ta_juce_helpers/analysis/FFTWindow.h"
#include "ta_juce_helpers/analysis/FreqDataStore.h"

#include <gtest/gtest.h>

TEST (AnalysisAllocations, SteadyStateStoreAndWindowUseAllocatesNothing)
{
    FreqDataStore<ComplexType<double>>::Ptr a (new FreqDataStore<ComplexType<double>> (2, 4096));
    FreqDataStore<ComplexType<double>>::Ptr b (new FreqDataStore<ComplexType<double>> (1, 8194));   // 1 x 4098: the same count
    FFTWindow::Ptr window (new FFTWindow (4096, FFTWindow::blackmanHarris));
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();

    const ta_test::ScopedAllocationCount allocations;
    a->setFftSize (4097);   // same bin count
    const int64_t afterSetFftSize = allocations.count();
    const bool copied = a->copyFrom (b) && b->copyFrom (a);
    const int64_t afterCopies = allocations.count();
    window->apply (buffer);
    window->apply (buffer.getWritePointer (0));
    const int64_t afterWindows = allocations.count();

    EXPECT_TRUE (copied);
    EXPECT_EQ (afterSetFftSize, 0);
    EXPECT_EQ (afterCopies, 0);
    EXPECT_EQ (afterWindows, 0);

    // The counter does see the allocations that are expected.
    const ta_test::ScopedAllocationCount cloning;
    auto copy = a->clone();
    EXPECT_EQ (cloning.count(), 2);   // the store and its block
}

TEST (AnalysisAllocations, GraphFetchesAndPeakHoldsAllocateNothingInSteadyState)
{
    // A graph on an editor of the test product (48 kHz), one record of 600 columns whose
    // observer keeps complex copies; every kind of fetch once to settle, then counted.
    auto processor = tatest::makeTestProcessor (2, 48000.0, 512, juce::AudioProcessor::wrapperType_VST3, false);
    CFreqSpectrumGraph graph;
    graphtest::GraphEditor editor (*processor, graphtest::holding (graph), 600, 200);
    graph.ensureNumDispInfos (1);
    graph.setNumPoints (600);
    graphtest::Observer::Ptr observer (new graphtest::Observer (2, 4096, 48000.0f));
    observer->enableComplexCopy();
    graphtest::showSpectrum (*observer, [] (int c, int k) { return (double) (c + 1) * k; });
    graph.setDispInfoObserver (0, 0, observer);

    auto fetchEverything = [&] {
        for (float ratio : { 0.0f, -1.0f, 1.2599f })
        {
            graph.m_bandRatio = ratio;
            graph.m_frequencyScale = ratio == -1.0f ? 5 : 0;
            graph.fetchMagnitudes (0, 0, true, true, false, false);
            graph.fetchSmoothedMagnitudes (0, 0, true, false, false, true);
            graph.fetchPhases (0, 0, false, false);
        }
        const auto now = juce::Time::getCurrentTime();
        for (int j = 0; j < 600; ++j)
            graph.updatePeakHold (graph.getGraphDisplayInfo (0)->m_values[0][j], 0, j, now, 0);
    };
    fetchEverything();

    const ta_test::ScopedAllocationCount allocations;
    fetchEverything();
    EXPECT_EQ (allocations.count(), 0);
}
