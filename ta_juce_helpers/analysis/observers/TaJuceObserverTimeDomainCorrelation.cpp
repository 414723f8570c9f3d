/*
 * Measures, on the audio thread, the normalised correlation of two channels over windows of a
 * fixed number of samples. observeAudio picks the two channels through findPositions and adds up
 * the three product sums block by block. Each time the count reaches the window length, it hands
 * the sums to completeWindow, which updates the last value, the smoothed value and the fading
 * histogram. reset only raises a flag, and the next observeAudio clears the window before it reads
 * any samples.
 */
#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainCorrelation.h"

#include "ta_juce_helpers/processor/TaJuceProcessorBase.h"
#include "ta_juce_helpers/processor/TaJuceSpeakerFormats.h"

#include <cmath>

TaJuceObserverTimeDomainCorrelation::TaJuceObserverTimeDomainCorrelation (int roleA, int roleB, int windowLength,
                                                                          TaJuceProcessorBase* processor)
    : m_roleA (roleA), m_roleB (roleB), m_windowLength (windowLength), m_processor (processor)
{
    // Built here, so that the audio thread never builds it.
    ta::initChannelRolePositionTable();
}

void TaJuceObserverTimeDomainCorrelation::reset()
{
    m_resetRequested.store (true, std::memory_order_release);
}

int TaJuceObserverTimeDomainCorrelation::getSamplesInWindow() const noexcept
{
    // While a reset is pending, the stored count is about to be cleared, so 0 is reported instead.
    return m_resetRequested.load (std::memory_order_acquire) ? 0 : m_count.load();
}

float TaJuceObserverTimeDomainCorrelation::getHistogram (int k) const noexcept
{
    return (k >= 0 && k < histogramSize) ? m_histogram[k].load() : 0.0f;
}

void TaJuceObserverTimeDomainCorrelation::findPositions (int numChannels, int& posA, int& posB) const
{
    const int roleA = m_roleA, roleB = m_roleB;

    // With one or two channels the roles are used as indices, so role 1 on a mono block falls
    // outside and the block is ignored.
    if (numChannels <= 2)
    {
        posA = roleA;
        posB = roleB;
        return;
    }

    // Without a processor, format 0 is used to look up the role positions.
    const int format = m_processor != nullptr ? m_processor->updateRouting (-1) : 0;
    posA = ta::getChannelRolePosition (format, roleA);
    posB = ta::getChannelRolePosition (format, roleB);
}

void TaJuceObserverTimeDomainCorrelation::completeWindow (float sumAB, float sumAA, float sumBB, int count) noexcept
{
    const float norm = std::sqrt (sumBB * sumAA);

    // A window that met NaN or infinity has no value (its index would be undefined, and the
    // smoothed value would never recover).
    if (! std::isfinite (norm) || ! std::isfinite (sumAB))
        return;

    // Silence is judged by norm / count. For example, count 1024 with sumAA = sumBB = 0.5 gives
    // norm 0.5, and 0.5 / 1024 ≈ 4.9e-4 is above 1e-8, so correlation = sumAB / 0.5.
    const float correlation = norm / (float) count > 1.0e-8f ? sumAB / norm : 0.0f;

    // Every entry fades before the new hit is set to 1, so the entry of the newest value is always
    // exactly 1.
    for (auto& entry : m_histogram)
        entry = entry.load() * 0.99f;

    // For example, correlation 0.3 gives 1.3 x 50 = 65, and -1 gives 0. Correlation 1 gives 100,
    // which is clamped to 99.
    const int k = juce::jlimit (0, histogramSize - 1, (int) ((correlation + 1.0f) * 50.0f));
    m_histogram[k] = 1.0f;
    m_correlation = correlation;
    m_smoothedCorrelation = correlation * 0.05f + m_smoothedCorrelation.load() * 0.95f;
    contentPublished();
}

void TaJuceObserverTimeDomainCorrelation::observeAudio (const juce::AudioBuffer<float>& buffer)
{
    // A reset asked for since the last block starts the new window here, between blocks. The
    // flag goes only after the window is cleared (a reset asked for meanwhile is the same
    // restart: no sample came in between).
    if (m_resetRequested.load (std::memory_order_acquire))
    {
        m_sumAB = m_sumAA = m_sumBB = 0.0f;
        m_count = 0;
        m_resetRequested.store (false, std::memory_order_release);
    }

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int window = m_windowLength;

    if (numSamples <= 0 || window < 1)
        return;

    int posA = -1, posB = -1;
    findPositions (numChannels, posA, posB);

    if (posA < 0 || posA >= numChannels || posB < 0 || posB >= numChannels)
        return;

    const float* a = buffer.getReadPointer (posA);
    const float* b = buffer.getReadPointer (posB);
    if (a == nullptr || b == nullptr)
        return;

    // The loop works on local copies of the sums and count, which are stored back once after the
    // block.
    float sumAB = m_sumAB, sumAA = m_sumAA, sumBB = m_sumBB;
    int count = m_count;

    for (int i = 0;;)
    {
        // This is checked before the block's samples and after each chunk, so a window that is
        // already full (after setWindowLength shrank it) completes at once. For example, with
        // window 1000, count 600 and a block of 512, the first 400 samples complete the window and
        // the other 112 start the next one.
        if (count >= window)
        {
            completeWindow (sumAB, sumAA, sumBB, count);
            sumAB = sumAA = sumBB = 0.0f;
            count = 0;
        }

        if (i >= numSamples)
            break;

        const int take = juce::jmin (numSamples - i, window - count);
        for (const int end = i + take; i < end; ++i)
        {
            sumAB += a[i] * b[i];
            sumAA += a[i] * a[i];
            sumBB += b[i] * b[i];
        }
        count += take;
    }

    m_sumAB = sumAB;
    m_sumAA = sumAA;
    m_sumBB = sumBB;
    m_count = count;
}
