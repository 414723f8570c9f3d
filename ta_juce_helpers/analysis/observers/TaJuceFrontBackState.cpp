/*
 * Drives the front/back state word with compare-and-swap loops. The low four bits hold the front,
 * pending, writing and exclusive flags, and the reader count sits above them in steps of 16. The
 * writer brackets its work with beginWrite, publish and endWrite, readers use beginRead and
 * endRead, and set-up code takes the exclusive lock. A failed compare_exchange_weak reloads s, so
 * each loop decides again on the current word.
 */
#include "ta_juce_helpers/analysis/observers/TaJuceFrontBackState.h"

#include <thread>

int TaJuceFrontBackState::beginWrite() noexcept
{
    uint32_t s = m_word.load (std::memory_order_acquire);
    for (;;)
    {
        // Returns without setting anything, so no writing bit is left behind.
        if ((s & exclusiveBit) != 0)
            return -1;
        if (m_word.compare_exchange_weak (s, s | writingBit, std::memory_order_acq_rel))
            return 1 - (int) (s & frontBit);
    }
}

bool TaJuceFrontBackState::publish() noexcept
{
    uint32_t s = m_word.load (std::memory_order_acquire);
    for (;;)
    {
        // The four flag bits sum to 15, so s >= 16 means at least one read is open; s = 33, for
        // example, is two readers with front 1.
        const bool readersInside = s >= oneReader;
        const uint32_t next = readersInside ? (s | pendingBit) : ((s ^ frontBit) & ~pendingBit);
        if (m_word.compare_exchange_weak (s, next, std::memory_order_acq_rel))
            return ! readersInside;
    }
}

void TaJuceFrontBackState::endWrite() noexcept
{
    m_word.fetch_and (~writingBit, std::memory_order_release);
}

int TaJuceFrontBackState::beginRead (bool& flipped) noexcept
{
    flipped = false;
    int drainWaits = 0;
    uint32_t s = m_word.load (std::memory_order_acquire);
    for (;;)
    {
        const bool pending = (s & pendingBit) != 0;
        // Once maxDrainWaits yields are spent, the reader joins the open reads instead of waiting
        // longer.
        const bool waitForDrain = pending && s >= oneReader && drainWaits < maxDrainWaits;
        if ((s & exclusiveBit) != 0 || waitForDrain)
        {
            // An exclusive holder works, or a finished back buffer waits for the open reads to
            // end, so that reads overlapping without pause cannot hold it back for ever. That
            // wait is bounded: a read nested in another read of the same thread goes on.
            if (waitForDrain)
                ++drainWaits;
            std::this_thread::yield();
            s = m_word.load (std::memory_order_acquire);
            continue;
        }

        const bool flip = pending && (s & writingBit) == 0 && s < oneReader;
        // With s = 2 (pending, front 0, writer idle, no readers), next is 1 + 16 = 17: one reader,
        // front 1, and flipped is true.
        const uint32_t next = (flip ? ((s ^ frontBit) & ~pendingBit) : s) + oneReader;
        if (m_word.compare_exchange_weak (s, next, std::memory_order_acq_rel))
        {
            flipped = flip;
            return (int) (next & frontBit);
        }
    }
}

void TaJuceFrontBackState::endRead() noexcept
{
    m_word.fetch_sub (oneReader, std::memory_order_acq_rel);
}

bool TaJuceFrontBackState::tryLockExclusive() noexcept
{
    uint32_t s = m_word.load (std::memory_order_acquire);
    // Fails as soon as any reader, the writing bit or another exclusive holder is present; only
    // the front and pending bits may be set.
    while ((s & ~(frontBit | pendingBit)) == 0)
        if (m_word.compare_exchange_weak (s, s | exclusiveBit, std::memory_order_acq_rel))
            return true;
    return false;
}

void TaJuceFrontBackState::lockExclusive() noexcept
{
    while (! tryLockExclusive())
        std::this_thread::yield();
}

void TaJuceFrontBackState::unlockExclusive (int front) noexcept
{
    uint32_t s = m_word.load (std::memory_order_acquire);
    // Clears exclusive and pending and writes the chosen front in one step, keeping the reader
    // count, which is 0 while the hold lasts.
    while (! m_word.compare_exchange_weak (s, (s & ~(exclusiveBit | frontBit | pendingBit)) | (front != 0 ? frontBit : 0u),
                                           std::memory_order_acq_rel))
    {
    }
}
