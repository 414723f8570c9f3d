/*
 * Holds one zero-filled, channel-major block. Construction and setFftSize derive the bin count and
 * go through allocateBlock, which drops the old block first. A failed allocation therefore leaves
 * an empty store rather than stale data. clone and copyFrom move contents as a flat run of
 * elements, copying the smaller of the two counts.
 */
#include "ta_juce_helpers/analysis/FreqDataStore.h"

#include <algorithm>
#include <new>

namespace
{
/** Elements of a block, computed in 64 bits; 0 when either count is below 1. */
size_t blockElements (int numChannels, int numBins) noexcept
{
    if (numChannels < 1 || numBins < 1)
        return 0;
    // Both counts are widened before multiplying, so large shapes cannot overflow int.
    return (size_t) numChannels * (size_t) numBins;
}
}

template <typename T>
FreqDataStore<T>::FreqDataStore (int numChannels, int fftSize)
    : m_numChannels (numChannels)
{
    setFftSize (fftSize);
}

template <typename T>
size_t FreqDataStore<T>::getNumElements() const noexcept
{
    return m_data != nullptr ? blockElements (m_numChannels, m_numBins) : 0;
}

template <typename T>
void FreqDataStore<T>::allocateBlock (int numChannels, int numBins)
{
    m_data.reset();
    m_numChannels = numChannels;
    // The channel count is stored as given, even when it is below 1; blockElements then yields 0
    // and no block is made.
    m_numBins = std::max (numBins, 0);   // fewer than one bin: an empty store

    const size_t count = blockElements (m_numChannels, m_numBins);
    if (count == 0)
        return;   // no bins or no channels: no block

    m_data.reset (new (std::nothrow) T[count]());   // zero-filled, one allocation
    if (m_data == nullptr)
    {
        juce::Logger::writeToLog ("ERROR: spectra store: cannot allocate " + juce::String (m_numChannels)
                                  + " channels of " + juce::String (m_numBins) + " bins; the store is empty");
        // With bins reset to 0, a later setFftSize with the same size no longer matches and
        // retries the allocation.
        m_numBins = 0;
    }
}

template <typename T>
void FreqDataStore<T>::setFftSize (int fftSize)
{
    // Examples: 4096 and 4097 both give 2049 bins, 1 gives one bin, and -3 gives -1 + 1 = 0 bins.
    const int numBins = std::max (fftSize / 2 + 1, 0);
    if (numBins == m_numBins)
        return;

    allocateBlock (m_numChannels, numBins);
}

template <typename T>
T* FreqDataStore<T>::getChannelPointer (int channel) noexcept
{
    // Compared as unsigned, so a negative channel is outside too.
    if (m_data == nullptr || (unsigned) channel >= (unsigned) std::max (m_numChannels, 0))
        return nullptr;
    return m_data.get() + (size_t) channel * (size_t) m_numBins;
}

template <typename T>
const T* FreqDataStore<T>::getChannelPointer (int channel) const noexcept
{
    return const_cast<FreqDataStore*> (this)->getChannelPointer (channel);
}

template <typename T>
typename FreqDataStore<T>::Ptr FreqDataStore<T>::clone() const
{
    // 2 * bins - 2 gives back the same bin count: 2049 gives 4096, which gives 2049. An empty
    // store gives -2, which gives 0 bins again.
    Ptr copy (new FreqDataStore (m_numChannels, 2 * m_numBins - 2));
    const size_t count = std::min (getNumElements(), copy->getNumElements());
    std::copy (getData(), getData() + count, copy->getData());
    return copy;
}

template <typename T>
bool FreqDataStore<T>::copyFrom (Ptr other)
{
    if (other == nullptr)
        return false;
    if (other.get() == this)
        return true;

    // Only element counts are compared, so a 2 x 10 source is copied straight into a 4 x 5 store
    // without reshaping it.
    if (other->getNumElements() != getNumElements())
        allocateBlock (other->m_numChannels, other->m_numBins);

    // The minimum covers a failed allocation, which leaves this store with no elements.
    const size_t count = std::min (getNumElements(), other->getNumElements());
    std::copy (other->getData(), other->getData() + count, getData());
    return true;
}

template class FreqDataStore<double>;
template class FreqDataStore<ComplexType<double>>;
