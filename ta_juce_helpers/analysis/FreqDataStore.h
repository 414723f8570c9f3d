#pragma once

#include "ta_juce_helpers/fft/ComplexType.h"

#include <juce_core/juce_core.h>

#include <memory>

/** A reference-counted block of spectra: numChannels rows of numBins values, channel-major.

    A store built for transform length N has N/2 + 1 bins per channel (bin k is the value at
    k * sampleRate / N); the length it stands for is 2 * numBins - 2. New blocks are
    zero-filled. A size that gives fewer than one bin makes an empty store (0 bins), and so
    does a block that cannot be allocated (logged as an error); a store with fewer than one
    channel has no block. Stores without a block have no rows.

    Only the reference count is thread-safe: stores are shared between threads through
    double-buffering, never by writing a store that a reader may hold.

    Instantiated for double (power, magnitude, held values) and ComplexType<double>.
*/
template <typename T>
class FreqDataStore : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FreqDataStore>;

    FreqDataStore (int numChannels, int fftSize);
    ~FreqDataStore() override = default;

    /** Sets the bins to fftSize/2 + 1 (truncating): unchanged bins keep the contents,
        otherwise the block is replaced by a zero-filled one. */
    void setFftSize (int fftSize);

    /** The row of a channel, or null for a channel outside 0 .. numChannels - 1 (or an
        empty store). */
    T* getChannelPointer (int channel) noexcept;
    const T* getChannelPointer (int channel) const noexcept;

    /** A new store of the same shape and contents. */
    Ptr clone() const;

    /** Copies other's elements in block order. When the element counts differ, this store
        first takes other's shape (zero-filled); when they are equal its shape stays, even if
        channels and bins are distributed differently. Returns false (and changes nothing)
        only for a null other. The reference passed in is released on return. */
    bool copyFrom (Ptr other);

    int getNumBins() const noexcept        { return m_numBins; }
    int getNumChannels() const noexcept    { return m_numChannels; }
    int getFftSize() const noexcept        { return 2 * m_numBins - 2; }
    T* getData() noexcept                  { return m_data.get(); }
    const T* getData() const noexcept      { return m_data.get(); }

    /** numChannels x numBins, or 0 for an empty store. */
    size_t getNumElements() const noexcept;

private:
    void allocateBlock (int numChannels, int numBins);

    std::unique_ptr<T[]> m_data;
    int m_numBins = 0;
    int m_numChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (FreqDataStore)
};

extern template class FreqDataStore<double>;
extern template class FreqDataStore<ComplexType<double>>;
