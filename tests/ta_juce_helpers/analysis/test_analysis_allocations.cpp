// Runs with the counting allocator (support/AllocationCounter.cpp): steady-state use of
// stores and windows allocates nothing.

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
