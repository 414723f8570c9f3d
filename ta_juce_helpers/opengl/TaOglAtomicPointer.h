#pragma once

#include <atomic>

/** A pointer written on the message thread and read on the render thread: every access is
    atomic (release on store, acquire on load), and it reads like a plain pointer. */
template <typename T>
class TaOglAtomicPointer
{
public:
    TaOglAtomicPointer() noexcept = default;
    TaOglAtomicPointer (T* p) noexcept : m_pointer (p) {}
    TaOglAtomicPointer& operator= (T* p) noexcept { m_pointer.store (p, std::memory_order_release); return *this; }

    T* get() const noexcept          { return m_pointer.load (std::memory_order_acquire); }
    operator T*() const noexcept     { return get(); }
    T* operator->() const noexcept   { return get(); }

private:
    std::atomic<T*> m_pointer { nullptr };

    TaOglAtomicPointer (const TaOglAtomicPointer&) = delete;
    TaOglAtomicPointer& operator= (const TaOglAtomicPointer&) = delete;
};
