/*
 * Turns each complex spectrum into weighted powers and shows them through a front/back pair kept
 * by TaJuceFrontBackState. On the processing thread, observeSpectrum writes the back buffer, keeps
 * the larger value per element against the front while m_consumed is false, passes the result
 * through the spectrumWritten hook and publishes it; spectrumShown runs when the flip happens at
 * once. In write-front mode it writes the front under an exclusive hold instead. Displays read the
 * front between beginRead and endRead, while resets, complex copies and copyFrom change buffers
 * only under an exclusive hold.
 */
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
}

TaJuceObserverFrequencyDomainLegacy::TaJuceObserverFrequencyDomainLegacy (int numChannels, int fftSize, float sampleRate)
    : m_numChannels (numChannels),
      m_halfSize (fftSize / 2),
      m_sampleRate (sampleRate)
{
    for (auto& power : m_power)
        power = new PowerStore (numChannels, fftSize);

    // halfSize + 1 weights, and at least one so that bin 0 can be written; the trailing () zeroes
    // them.
    m_weights.reset (new float[(size_t) std::max (m_halfSize + 1, 1)]());   // zeroed
    computeSizeScale();
    clearForReset();
}

TaJuceObserverFrequencyDomainLegacy::~TaJuceObserverFrequencyDomainLegacy() = default;

void TaJuceObserverFrequencyDomainLegacy::computeSizeScale() noexcept
{
    // Only the even length is used: an fftSize of 1025 gives halfSize 512 and so the factor for
    // 1024.
    m_sizeScale = spectrumSizeScale (2 * m_halfSize);
}

float TaJuceObserverFrequencyDomainLegacy::getDisplayFactor() const noexcept
{
    // With 4096 points, normalising on and gain 2, the factor is 0.44878614 x 2 = 0.89757228.
    return (m_normaliseBySize ? m_sizeScale.load() : 1.0f) * m_gain.load();
}

//==============================================================================
void TaJuceObserverFrequencyDomainLegacy::reset()
{
    // Zeroes at once when no read is open and the writer is idle; the front is set back to buffer
    // 0.
    if (m_state.tryLockExclusive())
    {
        m_resetRequested.store (false, std::memory_order_relaxed);
        clearForReset();
        m_state.unlockExclusive (0);
    }
    else
    {
        // Otherwise the writer carries out the reset at its next spectrum.
        m_resetRequested.store (true, std::memory_order_release);
    }
}

void TaJuceObserverFrequencyDomainLegacy::clearForReset()
{
    // Skips zeroing stores that are zero already; writeSpectrum and enableComplexCopy clear the
    // flag.
    if (m_cleared)
        return;

    for (auto& power : m_power)
        zero (power.get());
    if (m_keepComplex)
        for (auto& complex : m_complex)
            zero (complex.get());
    m_cleared = true;
    m_shownSilence = true;
    // Zeroed buffers count as new content for displays.
    contentPublished();
}

//==============================================================================
void TaJuceObserverFrequencyDomainLegacy::observeSpectrum (SpectrumStore::Ptr spectrum)
{
    if (spectrum == nullptr)
        return;

    // If no hold can be taken, the request stays set for a later spectrum.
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
        // No merge and no publish in this mode: the front is overwritten in place, and unlocking
        // with the same front clears any pending flip.
        noteWritten (spectrumWritten (*m_power[front], writeSpectrum (*spectrum, front)));
        m_state.unlockExclusive (front);
        return;
    }

    // An index of -1 means an exclusive holder is at work.
    const int back = m_state.beginWrite();
    if (back < 0)
        return;   // an exclusive holder works: this spectrum is skipped

    // Each step notes whether the back buffer is silent (every power 0) as it leaves it.
    bool silent = writeSpectrum (*spectrum, back);
    // The result is silent only if both the new powers and the front were.
    if (! m_consumed)
        silent = mergeWithFront (*m_power[back], *m_power[1 - back]) && silent;
    silent = spectrumWritten (*m_power[back], silent);

    if (m_state.publish())
    {
        noteShown();
        spectrumShown (*m_power[back], *m_power[1 - back]);
    }
    // Called before endWrite, so no exclusive holder can change m_shownSilence in between.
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

bool TaJuceObserverFrequencyDomainLegacy::writeSpectrum (const SpectrumStore& spectrum, int target)
{
    m_cleared = false;

    // One pass over every row of the power: the new powers where the spectrum has values (the
    // rest keep theirs), each row's first halfSize + 1 values weighted, noting whether any
    // value is not 0.
    PowerStore& power = *m_power[target];
    const float* weights = currentWeights();
    const size_t total = power.getNumElements();
    const size_t count = std::min (spectrum.getNumElements(), total);
    // At least 1, so the row loop always advances even with zero bins.
    const size_t rowLength = (size_t) std::max (power.getNumBins(), 1);
    // With no weights, weighted is 0 and every power is stored as computed.
    const size_t weighted = weights != nullptr ? std::min (rowLength, (size_t) m_halfSize + 1) : 0;
    const auto* in = spectrum.getData();
    auto* out = power.getData();
    bool sound = false;
    for (size_t start = 0; start < total; start += rowLength)
    {
        const size_t length = std::min (rowLength, total - start);
        // With two power rows of 513 and one spectrum row of 513, row 0 takes 513 new values and
        // row 1 takes none, keeping its old values.
        const size_t written = count > start ? std::min (length, count - start) : 0;
        double* row = out + start;
        const auto* source = in + start;
        for (size_t k = 0; k < length; ++k)
        {
            // Power is re² + im² of the complex bin.
            double p = k < written ? source[k].im * source[k].im + source[k].re * source[k].re : row[k];
            if (k < weighted)
                p = p * (double) weights[k];
            row[k] = p;
            sound |= p != 0.0;
        }
    }

    // The complex copy holds the spectrum as received, unweighted.
    if (m_keepComplex && m_complex[target] != nullptr)
    {
        SpectrumStore& copy = *m_complex[target];
        const size_t n = std::min (spectrum.getNumElements(), copy.getNumElements());
        std::copy (in, in + n, copy.getData());
    }
    return ! sound;
}

const float* TaJuceObserverFrequencyDomainLegacy::currentWeights()
{
    // Read once, so a single write uses a single type even if another thread changes it.
    const int type = m_weightingType;
    if (! m_weightingEnabled || type == 0)
        return nullptr;

    const float sampleRate = m_sampleRate;
    // The table is rebuilt only when the type or the sample rate changes.
    if (type != m_weightsType || sampleRate != m_weightsSampleRate)
    {
        // On failure the cache keys stay as they were, so the next call tries again; the spectrum
        // goes unweighted.
        if (! SpectrumWeighting::computeWeights (type, sampleRate, m_halfSize, m_weights.get()))
            return nullptr;   // no curve for this type
        m_weightsType = type;
        m_weightsSampleRate = sampleRate;
    }
    return m_weights.get();
}

bool TaJuceObserverFrequencyDomainLegacy::mergeWithFront (PowerStore& back, const PowerStore& front) noexcept
{
    const size_t count = std::min (back.getNumElements(), front.getNumElements());
    auto* b = back.getData();
    const auto* f = front.getData();
    bool sound = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (f[i] > b[i])
            b[i] = f[i];
        sound |= b[i] != 0.0;
    }
    return ! sound;
}

void TaJuceObserverFrequencyDomainLegacy::noteShown() noexcept
{
    // Each flip re-enables merging, so the next write is merged with the front again.
    m_swapCount = m_swapCount + 1;
    m_consumed = false;
    m_consumedAux = false;
}

bool TaJuceObserverFrequencyDomainLegacy::spectrumWritten (PowerStore&, bool silent)    { return silent; }
void TaJuceObserverFrequencyDomainLegacy::spectrumShown (const PowerStore&, PowerStore&) {}

//==============================================================================
int TaJuceObserverFrequencyDomainLegacy::beginRead() noexcept
{
    bool flipped = false;
    const int front = m_state.beginRead (flipped);
    // A flip done by a reader is counted just as one done by the writer.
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
    // Allocated before the hold, so readers and the writer are not kept waiting through the
    // allocation.
    SpectrumStore::Ptr made[2] = { new SpectrumStore (m_numChannels, fftSize), new SpectrumStore (m_numChannels, fftSize) };

    m_state.lockExclusive();
    m_complex[0] = std::move (made[0]);
    m_complex[1] = std::move (made[1]);
    m_keepComplex = true;
    // Forces clearForReset to zero the new stores even if everything was already clear.
    m_cleared = false;
    clearForReset();
    m_state.unlockExclusive (0);
}

void TaJuceObserverFrequencyDomainLegacy::copyFrom (Ptr other)
{
    // Copying from itself does nothing.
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
    // The copy serves as one buffer and its clone as the other, so both show the same values
    // whichever is the front.
    PowerStore::Ptr powerCopies[2] = { power, power->clone() };
    SpectrumStore::Ptr complexCopies[2] = { complex, complex != nullptr ? complex->clone() : nullptr };
    // enableComplexCopy takes its own exclusive hold, so it must run before this one; the hold
    // cannot be taken twice.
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
    // The next silent spectrum then still counts as new content.
    m_shownSilence = false;
    // The front index is taken from the other observer, so that the copied buffer becomes the one
    // shown.
    m_state.unlockExclusive (otherFront);
    contentPublished();
}
