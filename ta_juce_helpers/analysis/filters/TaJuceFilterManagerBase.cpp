/*
 * Runs one or both of a subclass's two filters on each audio block and carries out switches
 * between them. prepare sizes the scratch and prepares the filters. The first switchFilters waits
 * until the current filter is ready and marks the manager initialised; until then process does
 * nothing. Later switchFilters calls post a request, which process serves by running both filters
 * on the same input, crossfading, and flipping the current index before it clears the request.
 */
#include "ta_juce_helpers/analysis/filters/TaJuceFilterManagerBase.h"

#include "ta_juce_helpers/core/TaMemoryPages.h"
#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"

#include <thread>

void TaJuceFilterManagerBase::prepare (double sampleRate)
{
    if (m_processor == nullptr)
        return;

    m_current = 0;

    // The scratch is made here, off the audio thread, with every page touched.
    const int channels = juce::jmax (1, m_processor->getTotalNumInputChannels(), m_processor->getTotalNumOutputChannels());
    // jmax with 1 keeps the scratch non-empty even when the processor reports no channels or no
    // block size.
    const int samples = juce::jmax (1, m_processor->getBlockSize());
    if (m_scratch.getNumChannels() < channels || m_scratch.getNumSamples() < samples)
    {
        // The scratch only grows here; a smaller later size keeps the larger buffer.
        m_scratch.setSize (channels, samples, false, true, false);
        for (int c = 0; c < channels; ++c)
            ta::touchPagesForWriting (m_scratch.getWritePointer (c), sizeof (float) * (size_t) samples);
    }

    for (int i = 0; i < 2; ++i)
        if (auto* filter = getFilter (i))
            filter->prepare (m_processor, sampleRate);
}

void TaJuceFilterManagerBase::release()
{
    if (m_processor == nullptr)
        return;

    for (int i = 0; i < 2; ++i)
        if (auto* filter = getFilter (i))
            filter->release (m_processor);
}

bool TaJuceFilterManagerBase::switchFilters()
{
    if (m_processor == nullptr)
        return false;

    if (! m_initialised)
    {
        auto* current = getFilter (m_current);
        // Busy-waits on the calling thread, yielding, for at most readyWaitMs.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + readyWaitMs;
        while (current == nullptr || ! current->isReady (m_processor))
        {
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            {
                juce::Logger::writeToLog ("ERROR: filter manager: the current filter did not become ready within "
                                          + juce::String (readyWaitMs) + " ms; no filter runs");
                return false;
            }
            std::this_thread::yield();
        }
        m_initialised = true;
        return true;
    }

    // A request that process has not served yet blocks another.
    if (m_switching.load (std::memory_order_acquire))
        return false;

    auto* other = getFilter (1 - m_current);
    if (other == nullptr || ! other->isReady (m_processor))
        return false;

    // Before the processor has started processing, the index flips at once with no crossfade;
    // after that, process performs the switch.
    if (m_processor->processingStarted)
        m_switching.store (true, std::memory_order_release);
    else
        m_current = 1 - m_current;
    return true;
}

void TaJuceFilterManagerBase::process (juce::AudioBuffer<float>& buffer, bool forceBoth, bool allowCrossfade,
                                       TaJuceFilterManagerBase* partner)
{
    if (! m_initialised || m_processor == nullptr)
        return;

    const bool switching = m_switching.load (std::memory_order_acquire);   // read once: a request arriving now waits for the next block
    const bool runOther = forceBoth || m_alwaysRunBoth || switching;
    const int current = m_current;

    // The input is copied before the current filter overwrites the buffer in place. With a
    // partner, the other filter gets the partner's scratch instead of this block's input.
    if (runOther)
        copyIntoScratch (partner != nullptr ? partner->m_scratch : buffer);

    if (auto* filter = getFilter (current))
        filter->process (m_processor, buffer, true);
    if (runOther)
        if (auto* filter = getFilter (1 - current))
            filter->process (m_processor, m_scratch, false);

    // The crossfade and switch happen only when allowed and a request was read at the start of the
    // block.
    if (! (allowCrossfade && runOther && switching))
        return;

    const int start = m_processor->getLatencySamples();
    const int n = buffer.getNumSamples();
    // The fade covers the samples after the latency: n 512 and latency 64 give step 1/448, with g
    // running from 0 to 447/448.
    const float step = 1.0f / (float) (n - start);
    const int channels = std::min (buffer.getNumChannels(), m_scratch.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        float* out = buffer.getWritePointer (c);
        const float* other = m_scratch.getReadPointer (c);
        float g = 0.0f;
        for (int i = std::max (start, 0); i < std::min (n, m_scratch.getNumSamples()); ++i)
        {
            out[i] = (1.0f - g) * out[i] + g * other[i];
            g = g + step;
        }
    }

    // The index flips before the release store clears the request, so a later switchFilters checks
    // the new other filter.
    m_current = 1 - current;
    m_switching.store (false, std::memory_order_release);
    if (partner != nullptr)
    {
        // The partner flips its index and clears its request on this manager's block.
        partner->m_current = 1 - partner->m_current;
        partner->m_switching.store (false, std::memory_order_release);
    }
}

void TaJuceFilterManagerBase::copyIntoScratch (const juce::AudioBuffer<float>& source)
{
    // There is nothing to copy when the source is this scratch itself, as when a manager is passed
    // as its own partner.
    if (&source == &m_scratch)
        return;

    const int channels = source.getNumChannels();
    const int samples = source.getNumSamples();
    // avoidReallocating keeps the allocation made in prepare while the block fits, so the audio
    // thread does not allocate.
    m_scratch.setSize (channels, samples, false, false, true);
    for (int c = 0; c < channels; ++c)
        m_scratch.copyFrom (c, 0, source, c, 0, samples);
}
