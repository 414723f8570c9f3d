#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainAverage.h"

#include <algorithm>

TaJuceObserverFrequencyDomainAverage::TaJuceObserverFrequencyDomainAverage (int numChannels, int fftSize, float sampleRate)
    : TaJuceObserverFrequencyDomainLegacy (numChannels, fftSize, sampleRate),
      m_accumulator (new PowerStore (numChannels, fftSize))
{
}

TaJuceObserverFrequencyDomainAverage::~TaJuceObserverFrequencyDomainAverage() = default;

bool TaJuceObserverFrequencyDomainAverage::spectrumWritten (PowerStore& filled, bool silent)
{
    m_averageCount = m_averageCount + 1;
    const float inv = 1.0f / (float) m_averageCount;

    // A value that was not 0 stays so in the mean (powers are not negative), and one beyond the
    // accumulator is kept: the mean is silent when the spectrum was and every mean is 0.
    const size_t count = std::min (filled.getNumElements(), m_accumulator->getNumElements());
    double* acc = m_accumulator->getData();
    double* f = filled.getData();
    bool sound = false;
    for (size_t i = 0; i < count; ++i)
    {
        acc[i] += f[i];
        f[i] = acc[i] * inv;
        sound |= f[i] != 0.0;
    }
    return silent && ! sound;
}

void TaJuceObserverFrequencyDomainAverage::spectrumShown (const PowerStore& filled, PowerStore& newBack)
{
    const size_t count = std::min (filled.getNumElements(), newBack.getNumElements());
    std::copy (filled.getData(), filled.getData() + count, newBack.getData());
}

void TaJuceObserverFrequencyDomainAverage::clearForReset()
{
    TaJuceObserverFrequencyDomainLegacy::clearForReset();
    if (m_accumulator != nullptr)
        std::fill (m_accumulator->getData(), m_accumulator->getData() + m_accumulator->getNumElements(), 0.0);
    m_averageCount = 0;
}
