#pragma once

#include <atomic>
#include <cstdint>
#include <sched.h>

/** The spin lock that guards the search for a free kernel slot.

    A 32-bit word, 0 free and 1 held. Taking it: one compare-exchange from 0 to 1 (acquire),
    up to 21 further ones at once, then one after each sched_yield() until it succeeds, so at
    most 22 attempts come before the first yield. Releasing it: a release store of 0. It is
    held only for a scan of sixteen busy flags and never together with another lock.
*/
class FFTPoolLock
{
public:
    void enter() noexcept
    {
        for (int attempt = 0; attempt < 22; ++attempt)
            if (tryEnter())
                return;

        do
            ::sched_yield();
        while (! tryEnter());
    }

    void exit() noexcept { m_word.store (0, std::memory_order_release); }

private:
    bool tryEnter() noexcept
    {
        uint32_t expected = 0;
        return m_word.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> m_word { 0 };
};
