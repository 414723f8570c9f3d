#include "ta_juce_helpers/analysis/observers/TaJuceObserverTimeDomainRms.h"

#include <cmath>

TaJuceObserverTimeDomainRms::TaJuceObserverTimeDomainRms (int channelToWatch)
{
    setChannel (channelToWatch);
}

void TaJuceObserverTimeDomainRms::reset()
{
    m_windowLength = defaultWindowLength;
    requestReset();
}

void TaJuceObserverTimeDomainRms::clearSums() noexcept
{
    m_restartRequested.store (true, std::memory_order_release);
}

int TaJuceObserverTimeDomainRms::getSamplesInWindow() const noexcept
{
    return m_restartRequested.load (std::memory_order_acquire) || isResetPending() ? 0 : m_count.load();
}

void TaJuceObserverTimeDomainRms::observeAudio (const juce::AudioBuffer<float>& buffer)
{
    // A reset or clearSums asked for since the last block drops the partial window here, and a
    // reset sets the level and peak to their reset values (a level that the last block stored
    // after the reset was asked for goes with them). The requests go only after what they clear
    // (one asked for meanwhile is the same restart: no sample came in between).
    const bool resetPending = isResetPending();
    if (resetPending || m_restartRequested.load (std::memory_order_acquire))
    {
        m_sumSquares = 0.0f;
        m_count = 0;
        m_restartRequested.store (false, std::memory_order_release);
        if (resetPending)
            takeReset();
    }

    const int selection = getChannel();
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int window = m_windowLength;
    const bool mixed = selection == midChannel || selection == sideChannel;

    if (selection == noChannel || numSamples <= 0 || window < 1)
        return;
    if (mixed ? numChannels < 2 : (selection < 0 || selection >= numChannels))
        return;

    const float* first = buffer.getReadPointer (mixed ? 0 : selection);
    const float* second = mixed ? buffer.getReadPointer (1) : nullptr;
    if (first == nullptr || (mixed && second == nullptr))
        return;

    float sum = m_sumSquares;
    int count = m_count;

    for (int i = 0;;)
    {
        if (count >= window)
        {
            // A whole window: its level (a window that met a non-finite sample has none).
            const float meanSquare = mixed ? sum * 0.25f / (float) count : sum / (float) count;
            if (std::isfinite (meanSquare))
            {
                peak.store (std::sqrt (meanSquare), std::memory_order_relaxed);
                contentPublished();
            }
            sum = 0.0f;
            count = 0;
        }

        if (i >= numSamples)
            break;

        const int take = juce::jmin (numSamples - i, window - count);
        const int end = i + take;

        if (selection == midChannel)
            for (; i < end; ++i) { const float s = first[i] + second[i]; sum += s * s; }
        else if (selection == sideChannel)
            for (; i < end; ++i) { const float s = first[i] - second[i]; sum += s * s; }
        else
            for (; i < end; ++i) sum += first[i] * first[i];

        count += take;
    }

    m_sumSquares = sum;
    m_count = count;
}
