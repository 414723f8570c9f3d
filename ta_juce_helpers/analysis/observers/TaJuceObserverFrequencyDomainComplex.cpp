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

    if (spectrum->getNumBins() != m_work->getNumBins())
        m_work = new SpectrumStore (spectrum->getNumChannels(), 2 * spectrum->getNumBins() - 2);

    const int bins = m_work->getNumBins();
    for (int c = 0; c < m_numChannels; ++c)
    {
        const auto* in = spectrum->getChannelPointer (c);
        auto* out = m_work->getChannelPointer (c);
        if (in != nullptr && out != nullptr)
            std::copy (in, in + bins, out);
    }

    // Silence after silence is published, but shows nothing new.
    const auto* data = m_work->getData();
    const bool silent = std::all_of (data, data + m_work->getNumElements(),
                                     [] (const ComplexType<double>& v) { return v.re == 0.0 && v.im == 0.0; });
    m_repeatsSilence = silent && m_publishedSilence;
    m_publishedSilence = silent;
    publish();
}

void TaJuceObserverFrequencyDomainComplex::publish()
{
    const int i = m_flags.beginPublish();
    m_buffers[i]->copyFrom (m_work);
    m_flags.endPublish();
    if (! m_repeatsSilence)
        contentPublished();
}

TaJuceObserverFrequencyDomainComplex::SpectrumStore::Ptr
TaJuceObserverFrequencyDomainComplex::readDoubleBufferedData (SpectrumStore::Ptr& result)
{
    const juce::ScopedLock lock (m_readLock);
    result = m_buffers[m_flags.acquireReadIndex()]->clone();
    return result;
}

void TaJuceObserverFrequencyDomainComplex::readDoubleBufferedDataInto (SpectrumStore& result)
{
    const juce::ScopedLock lock (m_readLock);
    result.copyFrom (m_buffers[m_flags.acquireReadIndex()]);
}
