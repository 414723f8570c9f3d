#pragma once

#include <atomic>
#include <memory>

/** The transform buffers of a spectral processor or filter design: `length` doubles of
    `work` (the scratch argument of the FFT front-ends) and of `time` (the time-domain side of
    every transform). */
struct FFTScratch
{
    int length = 0;
    double* work = nullptr;
    double* time = nullptr;
};

/** Owns one FFTScratch with its buffers and lends it by atomic exchange: a taker exchanges the
    slot with null and gives the scratch back by exchanging it in again. A taker that receives
    null finds the buffers in use elsewhere and must do without them (FFTScratchLease does
    both steps). Any thread may borrow; lending never waits and never allocates.

    A slot may be shared: a filter design can borrow the buffers of a frame processor, and the
    exchange keeps the two apart.
*/
class FFTScratchSlot
{
public:
    FFTScratchSlot() = default;

    /** Gives the scratch buffers of `length` doubles each (zeroed), or none for a length below
        1. Allocates: call it while nobody borrows (preparing), never on the audio thread. */
    void allocate (int length);

    /** The length of the buffers, whether lent or not. */
    int getLength() const noexcept      { return m_scratch.length; }

    /** The scratch, or null when another user holds it (or nothing is allocated). */
    FFTScratch* borrow() noexcept;

    /** Gives back what borrow returned (null is ignored). */
    void giveBack (FFTScratch* scratch) noexcept;

private:
    std::atomic<FFTScratch*> m_slot { nullptr };
    FFTScratch m_scratch;
    std::unique_ptr<double[]> m_buffers;

    FFTScratchSlot (const FFTScratchSlot&) = delete;
    FFTScratchSlot& operator= (const FFTScratchSlot&) = delete;
};

/** Borrows a slot's scratch for a scope: get() is null when the buffers are in use elsewhere. */
class FFTScratchLease
{
public:
    explicit FFTScratchLease (FFTScratchSlot& slot) noexcept : m_slot (slot), m_scratch (slot.borrow()) {}
    ~FFTScratchLease()                                        { m_slot.giveBack (m_scratch); }

    FFTScratch* get() const noexcept                          { return m_scratch; }
    explicit operator bool() const noexcept                   { return m_scratch != nullptr; }

private:
    FFTScratchSlot& m_slot;
    FFTScratch* m_scratch;

    FFTScratchLease (const FFTScratchLease&) = delete;
    FFTScratchLease& operator= (const FFTScratchLease&) = delete;
};
