#include "ta_juce_helpers/analysis/observers/TaJuceObserverFrequencyDomainLegacy.h"

#include "ta_juce_helpers/analysis/observers/SpectrumSizeScale.h"
#include "ta_juce_helpers/analysis/observers/SpectrumWeighting.h"

#include <algorithm>

namespace
{
template <typename T>
void zero (FreqDataStore<T>* store) noexcept
{
    if (store != nullptr)
        std::fill (store->getData(), store->getData() + store->getNumElements(), T());
}

bool isSilent (const FreqDataStore<double>& power) noexcept
{
    const double* data = power.getData();
    return std::all_of (data, data + power.getNumElements(), [] (double v) { return v == 0.0; });
}
}

TaJuceObserverFrequencyDomainLegacy::TaJuceObserverFrequencyDomainLegacy (int numChannels, int fftSize, float sampleRate)
    : m_numChannels (numChannels),
      m_halfSize (fftSize / 2),
      m_sampleRate (sampleRate)
{
    for (auto& power : m_power)
        power = new PowerStore (numChannels, fftSize);

    m_weights.reset (new float[(size_t) std::max (m_halfSize + 1, 1)]());   // zeroed
    computeSizeScale();
    clearForReset();
}

TaJuceObserverFrequencyDomainLegacy::~TaJuceObserverFrequencyDomainLegacy() = default;

void TaJuceObserverFrequencyDomainLegacy::computeSizeScale() noexcept
{
    m_sizeScale = spectrumSizeScale (2 * m_halfSize);
}

float TaJuceObserverFrequencyDomainLegacy::getDisplayFactor() const noexcept
{
    return (m_normaliseBySize ? m_sizeScale.load() : 1.0f) * m_gain.load();
}

//==============================================================================
void TaJuceObserverFrequencyDomainLegacy::reset()
{
    if (m_state.tryLockExclusive())
    {
        m_resetRequested.store (false, std::memory_order_relaxed);
        clearForReset();
        m_state.unlockExclusive (0);
    }
    else
    {
        m_resetRequested.store (true, std::memory_order_release);
    }
}

void TaJuceObserverFrequencyDomainLegacy::clearForReset()
{
    if (m_cleared)
        return;

    for (auto& power : m_power)
        zero (power.get());
    if (m_keepComplex)
        for (auto& complex : m_complex)
            zero (complex.get());
    m_cleared = true;
    m_shownSilence = true;
    contentPublished();
}

//==============================================================================
void TaJuceObserverFrequencyDomainLegacy::observeSpectrum (SpectrumStore::Ptr spectrum)
{
    if (spectrum == nullptr)
        return;

    if (m_resetRequested.load (std::memory_order_acquire) && m_state.tryLockExclusive())
    {
        m_resetRequested.store (false, std::memory_order_relaxed);
        clearForReset();
        m_state.unlockExclusive (0);
    }

    if (m_writeFront)
    {
        // Straight into the front: only while no read is open.
        if (! m_state.tryLockExclusive())
            return;
        const int front = m_state.getFront();
        writeSpectrum (*spectrum, front);
        spectrumWritten (*m_power[front]);
        noteWritten (isSilent (*m_power[front]));
        m_state.unlockExclusive (front);
        return;
    }

    const int back = m_state.beginWrite();
    if (back < 0)
        return;   // an exclusive holder works: this spectrum is skipped

    writeSpectrum (*spectrum, back);
    if (! m_consumed)
        mergeWithFront (*m_power[back], *m_power[1 - back]);
    spectrumWritten (*m_power[back]);
    const bool silent = isSilent (*m_power[back]);

    if (m_state.publish())
    {
        noteShown();
        spectrumShown (*m_power[back], *m_power[1 - back]);
    }
    noteWritten (silent);
    m_state.endWrite();
}

void TaJuceObserverFrequencyDomainLegacy::noteWritten (bool silent) noexcept
{
    // Silence after silence shows nothing new (a spectrum merged with a front that is not
    // silent is not silent itself). Still inside the write: an exclusive holder (a reset, a
    // copy) cannot change the flag meanwhile.
    if (! (silent && m_shownSilence))
        contentPublished();
    m_shownSilence = silent;
}

void TaJuceObserverFrequencyDomainLegacy::writeSpectrum (const SpectrumStore& spectrum, int target)
{
    m_cleared = false;

    PowerStore& power = *m_power[target];
    const size_t count = std::min (spectrum.getNumElements(), power.getNumElements());
    const auto* in = spectrum.getData();
    auto* out = power.getData();
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i].im * in[i].im + in[i].re * in[i].re;

    if (m_keepComplex && m_complex[target] != nullptr)
    {
        SpectrumStore& copy = *m_complex[target];
        const size_t n = std::min (spectrum.getNumElements(), copy.getNumElements());
        std::copy (in, in + n, copy.getData());
    }

    if (m_weightingEnabled && m_weightingType != 0)
        applyWeighting (power);
}

void TaJuceObserverFrequencyDomainLegacy::applyWeighting (PowerStore& power)
{
    const int type = m_weightingType;
    const float sampleRate = m_sampleRate;
    if (type != m_weightsType || sampleRate != m_weightsSampleRate)
    {
        if (! SpectrumWeighting::computeWeights (type, sampleRate, m_halfSize, m_weights.get()))
            return;   // no curve for this type
        m_weightsType = type;
        m_weightsSampleRate = sampleRate;
    }

    const int bins = std::min (power.getNumBins(), m_halfSize + 1);
    for (int c = 0; c < power.getNumChannels(); ++c)
        if (double* row = power.getChannelPointer (c))
            for (int i = 0; i < bins; ++i)
                row[i] = row[i] * (double) m_weights[i];
}

void TaJuceObserverFrequencyDomainLegacy::mergeWithFront (PowerStore& back, const PowerStore& front) noexcept
{
    const size_t count = std::min (back.getNumElements(), front.getNumElements());
    auto* b = back.getData();
    const auto* f = front.getData();
    for (size_t i = 0; i < count; ++i)
        if (f[i] > b[i])
            b[i] = f[i];
}

void TaJuceObserverFrequencyDomainLegacy::noteShown() noexcept
{
    m_swapCount = m_swapCount + 1;
    m_consumed = false;
    m_consumedAux = false;
}

void TaJuceObserverFrequencyDomainLegacy::spectrumWritten (PowerStore&) {}
void TaJuceObserverFrequencyDomainLegacy::spectrumShown (const PowerStore&, PowerStore&) {}

//==============================================================================
int TaJuceObserverFrequencyDomainLegacy::beginRead() noexcept
{
    bool flipped = false;
    const int front = m_state.beginRead (flipped);
    if (flipped)
        noteShown();
    return front;
}

void TaJuceObserverFrequencyDomainLegacy::endRead() noexcept
{
    m_state.endRead();
}

//==============================================================================
void TaJuceObserverFrequencyDomainLegacy::enableComplexCopy()
{
    if (m_keepComplex)
        return;

    const int fftSize = 2 * m_halfSize;
    SpectrumStore::Ptr made[2] = { new SpectrumStore (m_numChannels, fftSize), new SpectrumStore (m_numChannels, fftSize) };

    m_state.lockExclusive();
    m_complex[0] = std::move (made[0]);
    m_complex[1] = std::move (made[1]);
    m_keepComplex = true;
    m_cleared = false;
    clearForReset();
    m_state.unlockExclusive (0);
}

void TaJuceObserverFrequencyDomainLegacy::copyFrom (Ptr other)
{
    if (other == nullptr || other.get() == this)
        return;

    // What the other observer shows, copied under a read of it (its back buffer may be in the
    // writer's hands), before this one is touched.
    PowerStore::Ptr power;
    SpectrumStore::Ptr complex;
    int otherFront = 0;
    {
        const ScopedRead read (*other);
        otherFront = read.getFront();
        power = read.getPower().clone();
        if (auto* c = read.getComplex())
            complex = c->clone();
    }
    PowerStore::Ptr powerCopies[2] = { power, power->clone() };
    SpectrumStore::Ptr complexCopies[2] = { complex, complex != nullptr ? complex->clone() : nullptr };
    if (complex != nullptr)
        enableComplexCopy();

    m_state.lockExclusive();
    for (int i = 0; i < 2; ++i)
    {
        m_power[i] = std::move (powerCopies[i]);
        if (complexCopies[i] != nullptr)
            m_complex[i] = std::move (complexCopies[i]);
    }
    m_gain = other->getGain();
    m_weightingType = other->getWeightingType();
    m_weightingEnabled = other->isWeightingEnabled();
    m_sampleRate = other->getSampleRate();
    // The weights depend only on type, rate and size: computed here, never copied from a table
    // that the other writer may be rebuilding.
    if (SpectrumWeighting::computeWeights (m_weightingType, m_sampleRate, m_halfSize, m_weights.get()))
    {
        m_weightsType = m_weightingType;
        m_weightsSampleRate = m_sampleRate;
    }
    m_cleared = false;
    m_shownSilence = false;
    m_state.unlockExclusive (otherFront);
    contentPublished();
}
