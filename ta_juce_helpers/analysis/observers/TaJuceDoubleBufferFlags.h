#pragma once

#include <atomic>

/** The flag word of a double buffer with one writer that never waits and readers that exclude
    each other (under a lock of their own, which the writer never takes):
    bit 1 the buffer the writer writes, bit 2 new data since the last read, bit 4 writing.

    The writer writes only the buffer named by the write index; a reader that finds new data
    flips the write index (waiting while the writer is at work) and reads the buffer just
    published, otherwise it reads the other buffer, the last one completed. So reader and
    writer never touch the same buffer. */
class TaJuceDoubleBufferFlags
{
public:
    /** Writer: sets the writing bit and returns the index of the buffer to write. */
    int beginPublish() noexcept;

    /** Writer: clears the writing bit and sets the new-data bit; the write index stays. */
    void endPublish() noexcept;

    /** Reader, holding the readers' lock: the index of the buffer to read. */
    int acquireReadIndex() noexcept;

    int load() const noexcept                   { return m_flags.load (std::memory_order_acquire); }

    static constexpr int writeIndexBit = 1, newDataBit = 2, writingBit = 4;

private:
    std::atomic<int> m_flags { 0 };
};
