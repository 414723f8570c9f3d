#pragma once

#include <atomic>
#include <cstdint>

/** A restart of a time-domain observer's window: asked for on any thread, made by the feeding
    (audio) thread at the start of its next block.

    The partial sums of a window belong to the feeding thread alone, which loads them at the
    start of a block and stores them at its end. A restart that cleared them from another
    thread would be undone by that store, or, landing among the loads or stores, would leave
    a cleared sum beside kept ones (a correlation above 1). Asked for here instead, it is made
    between two blocks, and the window after it holds only samples that came after it.

    Threads: request and isPending on any thread; take on the feeding thread. Lock-free, no
    allocation; the feeding thread only loads and stores.
*/
class TaJuceWindowRestart
{
public:
    /** Any thread: the feeding thread drops its partial window before its next block (several
        requests before that block are one restart). */
    void request() noexcept;

    /** Feeding thread, at the start of a block: true when a restart was asked for since the
        last take (the caller then drops its partial window). */
    bool take() noexcept;

    /** Any thread: a restart was asked for and its block has not begun. */
    bool isPending() const noexcept;

private:
    std::atomic<std::uint32_t> m_requests { 0 };   // counts wrap: compared for equality only
    std::atomic<std::uint32_t> m_taken { 0 };
};
