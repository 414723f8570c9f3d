/*
 * Copies each incoming spectrum into a work store on the processing thread, then into whichever of
 * two buffers TaJuceDoubleBufferFlags hands the writer, and marks it new. Display threads, one at
 * a time under m_readLock, take the index to read and copy that buffer out. A reset only sets a
 * flag, which the writer acts on.
 */
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainComplex.h"

#include <algorithm>

TaJuceObserverFrequencyDomainComplex::TaJuceObserverFrequencyDomainComplex (int numChannels, int fftSize)
    : m_numChannels (numChannels)
{
    m_work = new SpectrumStore (numChannels, fftSize);
    for (auto& buffer : m_buffers)
        buffer = new SpectrumStore (numChannels, fftSize);
}

void TaJuceObserverFrequencyDomainComplex::reset()
{
    // The writer zeroes the work store at its next spectrum, so reset itself never touches a store
    // the writer uses.
    m_resetRequested.exchange (true);
}

void TaJuceObserverFrequencyDomainComplex::observeSpectrum (SpectrumStore::Ptr spectrum)
{
    if (spectrum == nullptr)
        return;

    if (m_resetRequested.load (std::memory_order_acquire))
    {
        std::fill (m_work->getData(), m_work->getData() + m_work->getNumElements(), ComplexType<double>());
        m_resetRequested.exchange (false);
    }

    // A spectrum row has N/2 + 1 bins, so 2 x bins - 2 recovers N: 513 bins give a work store for
    // 1024 points.
    if (spectrum->getNumBins() != m_work->getNumBins())
        m_work = new SpectrumStore (spectrum->getNumChannels(), 2 * spectrum->getNumBins() - 2);

    // The copy notes whether the work store is silent (every bin 0); a row the spectrum lacks
    // keeps what it held, and is looked at instead.
    const int bins = m_work->getNumBins();
    bool sound = false;
    for (int c = 0; c < m_work->getNumChannels(); ++c)
    {
        const auto* in = c < m_numChannels ? spectrum->getChannelPointer (c) : nullptr;
        auto* out = m_work->getChannelPointer (c);
        if (out == nullptr)
            continue;

        // Without an input row, the row is copied onto itself only so that it counts in the
        // silence test.
        const auto* row = in != nullptr ? in : out;
        for (int k = 0; k < bins; ++k)
        {
            sound |= (row[k].re != 0.0) | (row[k].im != 0.0);
            out[k] = row[k];
        }
    }

    // Silence after silence is published, but shows nothing new.
    publish (! sound && m_publishedSilence);
    // Kept for the next call; it starts true because the stores start silent.
    m_publishedSilence = ! sound;
}

void TaJuceObserverFrequencyDomainComplex::publish (bool repeatsSilence)
{
    // No reader reads this buffer while the writing bit is set, so the copy cannot tear a read.
    const int i = m_flags.beginPublish();
    m_buffers[i]->copyFrom (m_work);
    m_flags.endPublish();
    if (! repeatsSilence)
        contentPublished();
}

TaJuceObserverFrequencyDomainComplex::SpectrumStore::Ptr
TaJuceObserverFrequencyDomainComplex::readDoubleBufferedData (SpectrumStore::Ptr& result)
{
    const juce::ScopedLock lock (m_readLock);
    // clone gives the caller its own store, which stays valid after the lock is released and
    // across later publishes.
    result = m_buffers[m_flags.acquireReadIndex()]->clone();
    return result;
}

void TaJuceObserverFrequencyDomainComplex::readDoubleBufferedDataInto (SpectrumStore& result)
{
    const juce::ScopedLock lock (m_readLock);
    result.copyFrom (m_buffers[m_flags.acquireReadIndex()]);
}
