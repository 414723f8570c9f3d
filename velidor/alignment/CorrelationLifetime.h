#pragma once

#include <atomic>

/** When the correlation's process-wide objects (the workers' pool, the transform tables, the
    screening's buffer store) are destroyed.

    Each is made on first use and held by a function-local static Holder, so it goes with the
    process's static objects (at exit, or when the library is unloaded), after whoever runs
    calculations on it has stopped them: VelidorAlignmentCoordinator constructs them before its
    own exit stop (CorrelationEngine::constructSharedObjects), so that stop runs first.

    A calculation that cannot be stopped in time (it did not end within the stop's wait, or
    exit() runs on one of its own threads, which it waits for) may go on using them while the
    rest of exit() runs. The stop then keeps them (keepSharedObjects): from that moment no
    Holder destroys its object, and they stay until the process is gone.
*/
class CorrelationLifetime
{
public:
    /** From now on no shared object is destroyed (any thread; never undone). */
    static void keepSharedObjects() noexcept;

    /** True once keepSharedObjects() was called. */
    static bool areSharedObjectsKept() noexcept;

    /** One shared object, made on the heap when the holder is constructed and deleted when it
        is destroyed, unless the shared objects are kept by then. */
    template <typename Object>
    class Holder
    {
    public:
        Holder() : m_object (new Object()) {}

        ~Holder()
        {
            if (! areSharedObjectsKept())
                delete m_object;
        }

        Object& get() const noexcept    { return *m_object; }

    private:
        Object* const m_object;

        Holder (const Holder&) = delete;
        Holder& operator= (const Holder&) = delete;
    };
};
