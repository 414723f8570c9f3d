#pragma once

#include <atomic>

/** A value shared between the message, automation, audio and render threads.

    Every access is a relaxed atomic load or store: readers see either the old or the new
    value of the field, never a torn one, and the compiler may not cache it across a loop.
    It copies like the plain value so that whole records and blocks can still be copied.
*/
template <typename T>
class TaRelaxed
{
public:
    TaRelaxed() noexcept = default;
    TaRelaxed (T v) noexcept : m_value (v) {}
    TaRelaxed (const TaRelaxed& other) noexcept : m_value (other.load()) {}
    TaRelaxed& operator= (const TaRelaxed& other) noexcept { store (other.load()); return *this; }
    TaRelaxed& operator= (T v) noexcept { store (v); return *this; }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return m_value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { m_value.store (v, std::memory_order_relaxed); }
    T exchange (T v) noexcept { return m_value.exchange (v, std::memory_order_relaxed); }

private:
    std::atomic<T> m_value {};
};
