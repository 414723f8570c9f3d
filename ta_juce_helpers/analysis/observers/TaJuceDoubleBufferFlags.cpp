#include "ta_juce_helpers/analysis/observers/TaJuceDoubleBufferFlags.h"

#include <thread>

int TaJuceDoubleBufferFlags::beginPublish() noexcept
{
    // Only the writer sets the writing bit and readers change the word only while it is
    // clear, so this loop ends as soon as no reader's flip races with it.
    int f = m_flags.load (std::memory_order_acquire);
    while (! m_flags.compare_exchange_weak (f, f | writingBit, std::memory_order_acq_rel))
    {
    }
    return f & writeIndexBit;
}

void TaJuceDoubleBufferFlags::endPublish() noexcept
{
    const int f = m_flags.load (std::memory_order_relaxed);
    m_flags.exchange ((f & writeIndexBit) | newDataBit, std::memory_order_acq_rel);
}

int TaJuceDoubleBufferFlags::acquireReadIndex() noexcept
{
    int f = m_flags.load (std::memory_order_acquire);
    for (;;)
    {
        if ((f & newDataBit) == 0)
            return 1 - (f & writeIndexBit);   // the last one completed

        const int expected = f & ~writingBit;
        int seen = expected;
        if (m_flags.compare_exchange_weak (seen, 1 - (f & writeIndexBit), std::memory_order_acq_rel))
            return f & writeIndexBit;         // the one just published

        if ((seen & writingBit) != 0)
            std::this_thread::yield();        // the writer is at work: wait for it
        f = seen;
    }
}
