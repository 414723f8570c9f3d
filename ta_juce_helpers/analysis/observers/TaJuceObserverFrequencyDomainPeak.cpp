/*
 * Computes, on the processing thread, a level and a held peak for each bin of each observed
 * spectrum, and hands both to displays. observeSpectrum updates two work stores (levels, peaks)
 * that belong to the writer. publish then copies them into whichever of the two buffers m_flags
 * gives it, and readers copy out the index acquireReadIndex gives them while holding m_readLock.
 * setSize rebuilds all six stores. The rate setters turn dB per second into per-spectrum factors
 * from the sample rate and transform length, so setSize recomputes the release factor and
 * setSampleRate recomputes both.
 */
#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainPeak.h"

#include "ta_juce_helpers/analysis/base/TaJuceDecibels.h"
#include "ta_juce_helpers/analysis/observers/SpectrumSizeScale.h"

#include <algorithm>
#include <cmath>

void TaJuceObserverFrequencyDomainPeak::prepare (int numChannels, int fftSize, float sampleRate)
{
    // A pending reset is dropped here, because the stores built below start as zeros.
    m_resetRequested.exchange (false);
    // The rates are zeroed first, so the recomputations inside setSampleRate and setSize use 0 dB
    // until the real rates are set at the end.
    m_releaseRate = 0.0f;
    m_peakRate = 0.0f;
    setSampleRate (sampleRate);
    setSize (fftSize, numChannels);
    setReleaseRate (100.0f);
    setPeakRate (10000.0f);
    m_sizeScale = spectrumSizeScale (fftSize);
}

void TaJuceObserverFrequencyDomainPeak::setSize (int fftSize, int numChannels)
{
    m_fftSize = fftSize;
    m_numChannels = numChannels;

    // The stores are allocated before the lock is taken, so a reader waits only for the pointer
    // moves, not for the allocations.
    auto levelWork = createPowerSpectrumStore(), peakWork = createPowerSpectrumStore();
    PowerStore::Ptr levels[2] = { createPowerSpectrumStore(), createPowerSpectrumStore() };
    PowerStore::Ptr peaks[2] = { createPowerSpectrumStore(), createPowerSpectrumStore() };
    {
        const juce::ScopedLock lock (m_readLock);   // no reader copies a buffer meanwhile
        m_levelWork = std::move (levelWork);
        m_peakWork = std::move (peakWork);
        for (int i = 0; i < 2; ++i)
        {
            m_levelBuffers[i] = std::move (levels[i]);
            m_peakBuffers[i] = std::move (peaks[i]);
        }
    }
    // The release factor depends on the transform length, so it is recomputed for the new size.
    setReleaseRate (m_releaseRate);
}

void TaJuceObserverFrequencyDomainPeak::setSampleRate (float sampleRate)
{
    m_sampleRate = sampleRate;
    setReleaseRate (m_releaseRate);
    setPeakRate (m_peakRate);
}

float TaJuceObserverFrequencyDomainPeak::factorForDecibels (float v) noexcept
{
    // Above 200 dB the factor is held at 1e10. For example, fftSize 1024 at 48000 Hz with a peak
    // rate of 10000 dB/s gives 1024 / 48000 x 10000 ≈ 213 dB per spectrum, so the peak factor is
    // 1e10.
    if ((double) v > 200.0)
        return 1e10f;
    return (float) std::exp ((double) v * g_decibelFactor);
}

void TaJuceObserverFrequencyDomainPeak::setReleaseRate (float dbPerSecond)
{
    // For example, fftSize 1024 at 48000 Hz and 100 dB/s gives 1024 x 50 / 48000 ≈ 1.07 dB per
    // spectrum.
    m_releaseRate = dbPerSecond;
    // The release counts half a transform length per spectrum.
    m_releaseFactor = factorForDecibels ((float) m_fftSize * (dbPerSecond * 0.5f) / m_sampleRate);
}

void TaJuceObserverFrequencyDomainPeak::setPeakRate (float dbPerSecond)
{
    m_peakRate = dbPerSecond;
    m_peakFactor = factorForDecibels ((float) m_fftSize / m_sampleRate * dbPerSecond);
}

void TaJuceObserverFrequencyDomainPeak::reset()
{
    // This only sets a flag: the work stores belong to the writer, which zeroes them at its next
    // spectrum.
    m_resetRequested.exchange (true);
}

TaJuceObserverFrequencyDomainPeak::PowerStore::Ptr TaJuceObserverFrequencyDomainPeak::createPowerSpectrumStore() const
{
    return PowerStore::Ptr (new PowerStore (m_numChannels, m_fftSize));
}

//==============================================================================
void TaJuceObserverFrequencyDomainPeak::observeSpectrum (SpectrumStore::Ptr spectrum)
{
    // Before prepare the work stores are null, so every spectrum is ignored.
    if (spectrum == nullptr || m_levelWork == nullptr || m_peakWork == nullptr)
        return;

    PowerStore& levels = *m_levelWork;
    PowerStore& peaks = *m_peakWork;
    // The stores are zeroed before the flag is cleared, so the spectrum below builds on empty
    // stores.
    if (m_resetRequested.load (std::memory_order_acquire))
    {
        std::fill (levels.getData(), levels.getData() + levels.getNumElements(), 0.0);
        std::fill (peaks.getData(), peaks.getData() + peaks.getNumElements(), 0.0);
        m_resetRequested.exchange (false);
    }

    const double release = (double) m_releaseFactor.load();
    // Spectra larger than the stores are read only as far as the stores reach.
    const int channels = std::min (spectrum->getNumChannels(), levels.getNumChannels());
    const int bins = std::min ({ spectrum->getNumBins(), levels.getNumBins(), peaks.getNumBins() });
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = spectrum->getChannelPointer (c);
        double* level = levels.getChannelPointer (c);
        double* peak = peaks.getChannelPointer (c);
        if (in == nullptr || level == nullptr || peak == nullptr)
            continue;

        for (int j = 0; j < bins; ++j)
        {
            // The level rises straight to a larger magnitude, but when it would fall it drops at
            // most to L / release. For example, with L = 2 and a release factor of 1.1, a
            // magnitude of 0.5 becomes 2 / 1.1 ≈ 1.82.
            double m = std::sqrt (in[j].re * in[j].re + in[j].im * in[j].im);
            const double L = level[j];
            if (L > m)
            {
                const double d = L / release;
                if (d > m)
                    m = d;
            }
            // Here peaks only rise; a reset or a new size brings them back to zero.
            if (m > peak[j])
                peak[j] = m;
            level[j] = m;
        }
    }
    publish();
}

void TaJuceObserverFrequencyDomainPeak::publish()
{
    // Copying instead of swapping pointers keeps the work stores with the writer, which goes on
    // building the next spectrum from them.
    const int i = m_flags.beginPublish();
    if (m_levelBuffers[i] != nullptr)
        m_levelBuffers[i]->copyFrom (m_levelWork);
    if (m_peakBuffers[i] != nullptr)
        m_peakBuffers[i]->copyFrom (m_peakWork);
    m_flags.endPublish();
    contentPublished();
}

//==============================================================================
void TaJuceObserverFrequencyDomainPeak::readLevelsAndPeaks (PowerStore::Ptr& levels, PowerStore::Ptr& peaks)
{
    // The lock keeps setSize from replacing the buffers during the copy and keeps readers apart.
    // Because clone gives the caller its own stores, the index is used only while copying.
    const juce::ScopedLock lock (m_readLock);
    const int i = m_flags.acquireReadIndex();
    levels = m_levelBuffers[i] != nullptr ? m_levelBuffers[i]->clone() : nullptr;
    peaks = m_peakBuffers[i] != nullptr ? m_peakBuffers[i]->clone() : nullptr;
}

void TaJuceObserverFrequencyDomainPeak::readLevelsAndPeaksInto (PowerStore& levels, PowerStore& peaks)
{
    const juce::ScopedLock lock (m_readLock);
    // This works like readLevelsAndPeaks, but copyFrom writes into the caller's stores instead of
    // cloning new ones.
    const int i = m_flags.acquireReadIndex();
    if (m_levelBuffers[i] != nullptr)
        levels.copyFrom (m_levelBuffers[i]);
    if (m_peakBuffers[i] != nullptr)
        peaks.copyFrom (m_peakBuffers[i]);
}
