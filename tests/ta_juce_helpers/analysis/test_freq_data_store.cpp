// Spectra stores: shapes, zero-filling, rows, clones, copies and shared references.

#include "ta_juce_helpers/analysis/FreqDataStore.h"

#include <gtest/gtest.h>

using DoubleStore = FreqDataStore<double>;
using ComplexStore = FreqDataStore<ComplexType<double>>;

namespace
{
void fillWithIndex (DoubleStore& store)
{
    // Each element holds its index plus 0.5, so a copied element shows where it came from and is
    // never mistaken for zero fill.
    for (size_t i = 0; i < store.getNumElements(); ++i)
        store.getData()[i] = (double) i + 0.5;
}
}

TEST (FreqDataStore, BinsFollowTheTransformLength)
{
    struct Case { int fftSize; int bins; };
    // Bins are fftSize / 2 + 1 in integer division: 1023 gives 511 + 1 = 512, 0 gives 1, and
    // 131072 gives 65537.
    for (const auto& c : { Case { 1024, 513 }, Case { 1023, 512 }, Case { 0, 1 }, Case { 1, 1 }, Case { 2, 2 }, Case { 131072, 65537 } })
    {
        DoubleStore store (1, c.fftSize);
        EXPECT_EQ (store.getNumBins(), c.bins) << "fft size " << c.fftSize;
        // The reported size is rebuilt from the bins, so 1023 reports 1022 and both 0 and 1 report
        // 0.
        EXPECT_EQ (store.getFftSize(), 2 * c.bins - 2);
    }
}

TEST (FreqDataStore, NewStoreIsZeroFilledWithRowsPerChannel)
{
    DoubleStore::Ptr store (new DoubleStore (2, 2048));
    ASSERT_EQ (store->getNumBins(), 1025);
    ASSERT_EQ (store->getNumChannels(), 2);
    // The store has 2 channels × 1025 bins = 2050 elements.
    ASSERT_EQ (store->getNumElements(), 2050u);
    for (size_t i = 0; i < 2050; ++i)
        ASSERT_EQ (store->getData()[i], 0.0);

    EXPECT_EQ (store->getChannelPointer (0), store->getData());
    // Channels lie one after another in one block, and channel c starts at c × bins.
    EXPECT_EQ (store->getChannelPointer (1), store->getData() + 1025);
    // Channels from the channel count upward have no row and give null.
    EXPECT_EQ (store->getChannelPointer (2), nullptr);
    EXPECT_EQ (store->getChannelPointer (99), nullptr);
    EXPECT_EQ (store->getChannelPointer (-1), nullptr);   // compared as unsigned

    ComplexStore complexStore (3, 512);
    // That is 512 / 2 + 1 = 257 bins per channel, times 3 channels.
    ASSERT_EQ (complexStore.getNumElements(), 3u * 257u);
    for (size_t i = 0; i < complexStore.getNumElements(); ++i)
    {
        ASSERT_EQ (complexStore.getData()[i].re, 0.0);
        ASSERT_EQ (complexStore.getData()[i].im, 0.0);
    }
}

TEST (FreqDataStore, CloneHasTheSameShapeAndContentsInItsOwnBlock)
{
    DoubleStore::Ptr store (new DoubleStore (2, 2048));
    fillWithIndex (*store);
    auto copy = store->clone();

    // The clone is a separate object with its own block, so a write to the copy leaves the
    // source's 7.5 unchanged.
    ASSERT_NE (copy.get(), store.get());
    EXPECT_EQ (copy->getNumChannels(), 2);
    EXPECT_EQ (copy->getNumBins(), 1025);
    EXPECT_NE (copy->getData(), store->getData());
    for (size_t i = 0; i < 2050; ++i)
        ASSERT_EQ (copy->getData()[i], (double) i + 0.5);

    copy->getData()[7] = -1.0;
    EXPECT_EQ (store->getData()[7], 7.5);
    // The pointer returned by clone holds the only reference.
    EXPECT_EQ (copy->getReferenceCount(), 1);
}

TEST (FreqDataStore, SetFftSizeKeepsDataForTheSameBinsAndReallocatesOtherwise)
{
    DoubleStore store (2, 1022);   // 512 bins
    fillWithIndex (store);
    const double* block = store.getData();

    // 1023 / 2 + 1 is still 512 bins, so the same block and its data stay.
    store.setFftSize (1023);   // still 512 bins
    EXPECT_EQ (store.getNumBins(), 512);
    EXPECT_EQ (store.getData(), block);
    EXPECT_EQ (store.getData()[100], 100.5);

    // A change in bin count allocates a fresh zero-filled block, and the old values are gone.
    store.setFftSize (1024);   // 513 bins: a new zero-filled block
    EXPECT_EQ (store.getNumBins(), 513);
    ASSERT_EQ (store.getNumElements(), 1026u);
    for (size_t i = 0; i < 1026; ++i)
        ASSERT_EQ (store.getData()[i], 0.0);
}

TEST (FreqDataStore, CopyFromKeepsTheShapeWhenTheElementCountsAgree)
{
    DoubleStore::Ptr twoBy513 (new DoubleStore (2, 1024));
    // 2050 / 2 + 1 = 1026 bins in one channel: the same 1026 elements as 2 × 513.
    DoubleStore::Ptr oneBy1026 (new DoubleStore (1, 2050));
    ASSERT_EQ (oneBy1026->getNumElements(), 1026u);
    fillWithIndex (*oneBy1026);

    // Equal element counts copy the data flat and keep the destination's 2 × 513 shape.
    EXPECT_TRUE (twoBy513->copyFrom (oneBy1026));
    EXPECT_EQ (twoBy513->getNumChannels(), 2);
    EXPECT_EQ (twoBy513->getNumBins(), 513);
    for (size_t i = 0; i < 1026; ++i)
        ASSERT_EQ (twoBy513->getData()[i], (double) i + 0.5);

    // The reference passed by value is released when the call returns.
    EXPECT_EQ (oneBy1026->getReferenceCount(), 1);
}

TEST (FreqDataStore, CopyFromTakesTheOtherShapeWhenTheCountsDiffer)
{
    DoubleStore::Ptr small (new DoubleStore (1, 1024));
    DoubleStore::Ptr wide (new DoubleStore (4, 1024));
    fillWithIndex (*wide);

    // 513 elements against 4 × 513 differ, so the destination takes the source's channels and
    // bins.
    EXPECT_TRUE (small->copyFrom (wide));
    EXPECT_EQ (small->getNumChannels(), 4);
    EXPECT_EQ (small->getNumBins(), 513);
    ASSERT_EQ (small->getNumElements(), 4u * 513u);
    for (size_t i = 0; i < 4 * 513; ++i)
        ASSERT_EQ (small->getData()[i], (double) i + 0.5);

    // Copying onto itself and from nothing leave the store as it is.
    EXPECT_TRUE (small->copyFrom (small));
    EXPECT_EQ (small->getData()[3], 3.5);
    // A null source returns false and changes nothing.
    EXPECT_FALSE (small->copyFrom (nullptr));
    EXPECT_EQ (small->getNumElements(), 4u * 513u);
}

TEST (FreqDataStore, SizesWithoutBinsOrChannelsMakeEmptyStores)
{
    // -2 / 2 + 1 and -3 / 2 + 1 are both 0. -1000 would give -499, yet the store reports 0 bins,
    // null data and 0 elements.
    for (const int fftSize : { -2, -3, -1000 })
    {
        DoubleStore store (2, fftSize);
        EXPECT_EQ (store.getNumBins(), 0) << "fft size " << fftSize;
        EXPECT_EQ (store.getData(), nullptr);
        EXPECT_EQ (store.getNumElements(), 0u);
        EXPECT_EQ (store.getChannelPointer (0), nullptr);
        auto copy = store.clone();
        EXPECT_EQ (copy->getNumElements(), 0u);
    }

    for (const int channels : { 0, -1 })
    {
        // Zero or negative channel counts give a store with no data block.
        ComplexStore store (channels, 1024);
        EXPECT_EQ (store.getData(), nullptr) << channels << " channels";
        EXPECT_EQ (store.getChannelPointer (0), nullptr);
        EXPECT_EQ (store.getChannelPointer (-1), nullptr);
    }

    // An empty store copied into a full one empties it; a full one into an empty one fills it.
    DoubleStore::Ptr full (new DoubleStore (2, 64));
    DoubleStore::Ptr empty (new DoubleStore (2, -2));
    // The empty store's 0 elements differ from 2 × 33, so the full store takes the empty shape.
    EXPECT_TRUE (full->copyFrom (empty));
    EXPECT_EQ (full->getNumElements(), 0u);
    DoubleStore::Ptr source (new DoubleStore (3, 8));
    fillWithIndex (*source);
    // 8 / 2 + 1 = 5 bins × 3 channels = 15 elements, so index 14 is the last one, holding 14.5.
    EXPECT_TRUE (empty->copyFrom (source));
    EXPECT_EQ (empty->getNumChannels(), 3);
    EXPECT_EQ (empty->getNumBins(), 5);
    EXPECT_EQ (empty->getData()[14], 14.5);
}

TEST (FreqDataStore, SharedReferencesKeepTheStoreAlive)
{
    DoubleStore::Ptr first (new DoubleStore (1, 16));
    EXPECT_EQ (first->getReferenceCount(), 1);
    {
        // Copying the pointer adds a reference to the same object, and the write through second is
        // seen through first.
        DoubleStore::Ptr second = first;
        EXPECT_EQ (first->getReferenceCount(), 2);
        second->getData()[0] = 4.0;
    }
    EXPECT_EQ (first->getReferenceCount(), 1);
    EXPECT_EQ (first->getData()[0], 4.0);
}
