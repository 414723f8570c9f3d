/*
 * Hands out one scratch through an atomic pointer: allocate fills the slot, borrow swaps it for
 * null so that a second borrower gets null, and giveBack swaps it in again.
 */
#include "ta_juce_helpers/analysis/spectral/FFTScratch.h"

void FFTScratchSlot::allocate (int length)
{
    m_slot.store (nullptr, std::memory_order_relaxed);
    m_buffers.reset();
    m_scratch = FFTScratch();

    if (length > 0)
    {
        // One zeroed block: work is its first length doubles, time the next length.
        m_buffers.reset (new double[2 * (size_t) length]());
        m_scratch.length = length;
        m_scratch.work = m_buffers.get();
        m_scratch.time = m_buffers.get() + length;
        m_slot.store (&m_scratch, std::memory_order_release);
    }
}

FFTScratch* FFTScratchSlot::borrow() noexcept
{
    return m_slot.exchange (nullptr, std::memory_order_acquire);
}

void FFTScratchSlot::giveBack (FFTScratch* scratch) noexcept
{
    if (scratch != nullptr)
        m_slot.exchange (scratch, std::memory_order_release);
}
