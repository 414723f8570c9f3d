#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The memory of one instance's capture: a few channels of samples, allocated and touched
    (every page backed by memory) when it is made, off the audio thread.

    A store is shared (std::shared_ptr): the instance writes it on its audio thread, and a
    calculation that is handed the capture holds a Lease on it until its worker has copied the
    samples it needs. A lease keeps the store alive (also when the instance goes, or prepares a
    store of another size) and counts as a reader: while a store has readers, its instance does
    not start a new capture in it (VelidorCapture::captureBlock), so the worker never copies
    samples that a new capture is overwriting. Hand-over is therefore a pointer copy on the
    message thread; the copying happens on the worker.
*/
class CaptureStore
{
public:
    /** numChannels x numSamples zeros (negative sizes count as 0). Allocates. */
    CaptureStore (int numChannels, int numSamples);

    int getNumChannels() const noexcept                { return m_numChannels; }
    int getNumSamples() const noexcept                 { return m_numSamples; }
    bool hasSize (int numChannels, int numSamples) const noexcept;

    /** Channel c (null outside 0 .. channels - 1). */
    float* getChannel (int c) noexcept;
    const float* getChannel (int c) const noexcept;

    /** Zeroes every sample (only while nobody writes or reads it). */
    void clear() noexcept;

    /** True while a lease on the store is outstanding (any thread; acquire: what the readers
        copied happened before a false answer). */
    bool hasReaders() const noexcept                   { return m_readers.load (std::memory_order_acquire) != 0; }

    /** A calculation's claim on a store until its worker has copied from it. Releasing (or
        destroying) it ends the claim; a copy is a claim of its own. */
    class Lease
    {
    public:
        Lease() noexcept = default;
        explicit Lease (std::shared_ptr<CaptureStore> store) noexcept;
        Lease (const Lease& other) noexcept : Lease (other.m_store) {}
        Lease (Lease&& other) noexcept;
        Lease& operator= (const Lease& other) noexcept;
        Lease& operator= (Lease&& other) noexcept;
        ~Lease()                                       { release(); }

        const CaptureStore* get() const noexcept       { return m_store.get(); }
        explicit operator bool() const noexcept        { return m_store != nullptr; }

        /** Ends the claim (the worker calls it once it has copied what it needs). */
        void release() noexcept;

    private:
        std::shared_ptr<CaptureStore> m_store;
    };

private:
    juce::HeapBlock<float> m_data;
    int m_numChannels = 0;
    int m_numSamples = 0;
    std::atomic<int> m_readers { 0 };

    JUCE_DECLARE_NON_COPYABLE (CaptureStore)
};
