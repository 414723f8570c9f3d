#pragma once

#include <atomic>
#include <cstddef>
#include <type_traits>

/** A fixed-capacity queue that any number of threads may push to and pop from without a lock,
    a system call or an allocation (D. Vyukov's bounded queue: one sequence number per slot).

    push() fails at once when the queue is full; pop() fails at once when it is empty. Values
    pushed by one thread come out in the order that thread pushed them. Capacity must be a
    power of two. T is copied in and out, so it must be trivially copyable.
*/
template <typename T, size_t Capacity>
class TaBoundedQueue
{
    static_assert (Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity is a power of two");
    static_assert (std::is_trivially_copyable<T>::value, "values are copied in and out");

public:
    TaBoundedQueue() noexcept
    {
        for (size_t i = 0; i < Capacity; ++i)
            m_slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** False (and nothing stored) when the queue is full. */
    bool push (const T& value) noexcept
    {
        size_t position = m_tail.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& slot = m_slots[position & mask];
            const size_t sequence = slot.sequence.load (std::memory_order_acquire);
            const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) position;

            if (difference == 0)
            {
                if (m_tail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    slot.value = value;
                    slot.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;   // the slot still holds a value from one lap ago: full
            }
            else
            {
                position = m_tail.load (std::memory_order_relaxed);
            }
        }
    }

    /** False when the queue is empty (or the oldest value is still being written). */
    bool pop (T& value) noexcept
    {
        size_t position = m_head.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& slot = m_slots[position & mask];
            const size_t sequence = slot.sequence.load (std::memory_order_acquire);
            const auto difference = (std::ptrdiff_t) sequence - (std::ptrdiff_t) (position + 1);

            if (difference == 0)
            {
                if (m_head.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    value = slot.value;
                    slot.sequence.store (position + Capacity, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = m_head.load (std::memory_order_relaxed);
            }
        }
    }

    /** Values waiting (a snapshot: pushes and pops may be under way). */
    int size() const noexcept
    {
        const auto tail = m_tail.load (std::memory_order_acquire);
        const auto head = m_head.load (std::memory_order_acquire);
        return tail > head ? (int) (tail - head) : 0;
    }

    static constexpr size_t capacity() noexcept { return Capacity; }

private:
    static constexpr size_t mask = Capacity - 1;

    struct Slot
    {
        std::atomic<size_t> sequence { 0 };
        T value {};
    };

    Slot m_slots[Capacity];
    alignas (64) std::atomic<size_t> m_tail { 0 };
    alignas (64) std::atomic<size_t> m_head { 0 };
};
