#pragma once

#include <atomic>
#include <thread>

/** A lock for short critical sections that any thread may take, the audio thread included:
    taking it never enters the kernel while the lock is free.

    A failed attempt is followed by up to 20 further attempts at once; after that the caller
    yields its time slice between attempts until the lock is free.
*/
class TaSpinLock
{
public:
    TaSpinLock() noexcept = default;
    TaSpinLock (const TaSpinLock&) = delete;
    TaSpinLock& operator= (const TaSpinLock&) = delete;

    void enter() const noexcept
    {
        if (tryEnter())
            return;

        for (int i = 0; i < 20; ++i)
            if (tryEnter())
                return;

        while (! tryEnter())
            std::this_thread::yield();
    }

    bool tryEnter() const noexcept
    {
        int expected = 0;
        return m_flag.compare_exchange_strong (expected, 1, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    }

    void exit() const noexcept      { m_flag.store (0, std::memory_order_release); }

    /** Holds the lock for its lifetime. */
    class ScopedLock
    {
    public:
        explicit ScopedLock (const TaSpinLock& lock) noexcept : m_lock (lock)  { m_lock.enter(); }
        ~ScopedLock() noexcept                                                 { m_lock.exit(); }
        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        const TaSpinLock& m_lock;
    };

private:
    mutable std::atomic<int> m_flag { 0 };
};
