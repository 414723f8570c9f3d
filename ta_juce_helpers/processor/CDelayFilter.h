#pragma once

#include <juce_core/juce_core.h>

/** A plain delay line: a zeroed ring of size + 1 samples with a position and a
    counter. The processor base carries one as a base class; it is only
    constructed, reset and destroyed.
*/
template <typename SampleType>
class CDelayFilter
{
public:
    CDelayFilter()
    {
        ring.calloc ((size_t) size + 1);
    }

    virtual ~CDelayFilter() = default;

    /** Zeroes the ring and the counter. */
    void reset() noexcept
    {
        juce::zeromem (ring.get(), sizeof (SampleType) * ((size_t) size + 1));
        count = 0;
    }

    int getSize() const noexcept        { return size; }

protected:
    int size = 65536;
    int position = 0;
    juce::HeapBlock<SampleType> ring;
    int count = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (CDelayFilter)
};
