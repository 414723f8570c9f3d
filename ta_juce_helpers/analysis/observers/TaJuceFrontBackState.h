#pragma once

#include <atomic>
#include <cstdint>

/** The state word of a front/back pair of buffers with one writer and any number of readers,
    without a lock: which buffer readers see (the front), whether a finished back buffer waits
    to be shown, whether the writer is at work, whether someone holds the pair exclusively, and
    how many reads are open.

    Rules that keep every read whole:
    - readers only read the front, between beginRead and endRead;
    - the writer writes only the back (between beginWrite and endWrite) and reads the front;
    - the front changes only while no read is open: publish() flips at once when none is, and
      otherwise leaves the back pending; while it is pending, new reads wait (a bounded number
      of yields) for the open ones to end, and then the writer's next publish or the first new
      read (with the writer idle) flips it, so reads that overlap without pause cannot hold it
      back for ever, and a read nested in another read of the same thread does not deadlock;
    - an exclusive holder (set-up, reset) may write both buffers; it waits for open reads and
      the writer to end, readers wait while it works, and the writer skips its turn.
    The writer never waits for a reader. All transitions are compare-and-swap on one word.
*/
class TaJuceFrontBackState
{
public:
    /** Writer: the back buffer's index, or -1 when an exclusive holder works (skip this turn).
        A pending back buffer is written again (and stays pending). */
    int beginWrite() noexcept;

    /** Writer, after the back buffer is complete: flips the front at once and returns true
        when no read is open, else marks the back pending and returns false. The writer still
        owns the (new) back buffer until endWrite. */
    bool publish() noexcept;
    void endWrite() noexcept;

    /** Reader: opens a read and returns the front's index; with a pending back buffer it first
        waits (yielding, at most maxDrainWaits times) for the open reads to end and, with the
        writer idle and no read open, flips it (flipped is then true). Yields while an exclusive
        holder works. */
    int beginRead (bool& flipped) noexcept;
    void endRead() noexcept;

    /** Takes the pair exclusively when no read is open and the writer is idle; false if not. */
    bool tryLockExclusive() noexcept;

    /** Takes the pair exclusively, yielding until no read is open and the writer is idle. Never
        on the writer's thread while it writes, nor inside a read of the same pair. */
    void lockExclusive() noexcept;

    /** Ends an exclusive hold, with the front the holder chose; nothing is left pending. */
    void unlockExclusive (int front) noexcept;

    int getFront() const noexcept           { return (int) (m_word.load (std::memory_order_acquire) & frontBit); }
    int getNumReaders() const noexcept      { return (int) (m_word.load (std::memory_order_acquire) / oneReader); }
    bool isPending() const noexcept         { return (m_word.load (std::memory_order_acquire) & pendingBit) != 0; }

    static constexpr int maxDrainWaits = 1000;

private:
    static constexpr uint32_t frontBit = 1, pendingBit = 2, writingBit = 4, exclusiveBit = 8, oneReader = 16;

    std::atomic<uint32_t> m_word { 0 };
};
