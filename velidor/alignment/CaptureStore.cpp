/*
 * Keeps one block of captured audio, numChannels by numSamples floats, laid out channel after
 * channel in a single allocation, and counts its readers through leases. A Lease adds one to
 * `m_readers` when it is made from a store and takes one off when it is released, so the count
 * tracks the leases that hold that store. Sizes below zero are treated as zero, and a zero-sized
 * store allocates nothing and hands out null channel pointers.
 */
#include "velidor/alignment/CaptureStore.h"
#include "ta_juce_helpers/core/TaMemoryPages.h"

#include <juce_audio_basics/juce_audio_basics.h>

CaptureStore::CaptureStore (int numChannels, int numSamples)
    : m_numChannels (juce::jmax (0, numChannels)),
      m_numSamples (juce::jmax (0, numSamples))
{
    // Channel-major layout: channel c starts at c * numSamples.
    const size_t total = (size_t) m_numChannels * (size_t) m_numSamples;

    if (total > 0)
    {
        m_data.malloc (total);
        // The audio thread writes these pages during a capture: back them with memory now.
        ta::touchPagesForWriting (m_data.get(), total * sizeof (float));
        clear();
    }
}

bool CaptureStore::hasSize (int numChannels, int numSamples) const noexcept
{
    return juce::jmax (0, numChannels) == m_numChannels && juce::jmax (0, numSamples) == m_numSamples;
}

float* CaptureStore::getChannel (int c) noexcept
{
    // With two channels of 480 samples, channel 1 starts at element 480; an index out of range or
    // a store with no samples gives null.
    return juce::isPositiveAndBelow (c, m_numChannels) && m_numSamples > 0
               ? m_data.get() + (size_t) c * (size_t) m_numSamples : nullptr;
}

const float* CaptureStore::getChannel (int c) const noexcept
{
    return const_cast<CaptureStore*> (this)->getChannel (c);
}

void CaptureStore::clear() noexcept
{
    // A store with no channels loops zero times.
    for (int c = 0; c < m_numChannels; ++c)
        juce::FloatVectorOperations::clear (getChannel (c), m_numSamples);
}

//==============================================================================
CaptureStore::Lease::Lease (std::shared_ptr<CaptureStore> store) noexcept
    : m_store (std::move (store))
{
    if (m_store != nullptr)
        m_store->m_readers.fetch_add (1, std::memory_order_relaxed);
}

// Moving carries the lease over without touching the count, and leaves the source holding nothing.
CaptureStore::Lease::Lease (Lease&& other) noexcept
    : m_store (std::move (other.m_store))
{
}

CaptureStore::Lease& CaptureStore::Lease::operator= (const Lease& other) noexcept
{
    if (this != &other)
    {
        Lease copy (other);
        *this = std::move (copy);
    }
    return *this;
}

CaptureStore::Lease& CaptureStore::Lease::operator= (Lease&& other) noexcept
{
    if (this != &other)
    {
        // The store held before is released first, so its reader count drops before the new one is
        // taken over.
        release();
        m_store = std::move (other.m_store);
    }
    return *this;
}

void CaptureStore::Lease::release() noexcept
{
    if (m_store != nullptr)
    {
        // Release: the copies made from the store happen before a new capture writes it.
        m_store->m_readers.fetch_sub (1, std::memory_order_release);
        m_store.reset();
    }
}
