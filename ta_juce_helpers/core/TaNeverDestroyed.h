#pragma once

#include <new>
#include <utility>

/** An object made once and never destroyed, held in the static storage of the library that
    holds this variable, not on the heap.

    exit() destroys nothing of it: a host's call or a thread of ours may still read it while the
    process ends. Unloading the library (a host that drops the plug-in) frees the storage with the
    library, so loading and unloading a plug-in many times leaves no holder behind; what the
    object itself allocates stays, as with any object that is never destroyed.

    Made as a function's static, under the compiler's one-time guard:
    @code
        static TaNeverDestroyed<Table> table { arguments };
        return *table;
    @endcode

    Threads: as T.
*/
template <typename T>
class TaNeverDestroyed
{
public:
    template <typename... Args>
    explicit TaNeverDestroyed (Args&&... args)
    {
        ::new (static_cast<void*> (m_storage)) T (std::forward<Args> (args)...);
    }

    TaNeverDestroyed (const TaNeverDestroyed&) = delete;
    TaNeverDestroyed& operator= (const TaNeverDestroyed&) = delete;

    T& operator*() noexcept                 { return *get(); }
    const T& operator*() const noexcept     { return *get(); }
    T* operator->() noexcept                { return get(); }
    const T* operator->() const noexcept    { return get(); }

private:
    T* get() const noexcept
    {
        return std::launder (reinterpret_cast<T*> (const_cast<unsigned char*> (m_storage)));
    }

    alignas (T) unsigned char m_storage[sizeof (T)];
};
