#include "velidor/alignment/VelidorCapture.h"

void VelidorCapture::prepare (int numChannels, int numSamples)
{
    m_captureBuffer.clear();

    if (numChannels != m_captureBuffer.getNumChannels() || numSamples != m_captureBuffer.getNumSamples())
    {
        m_captureBuffer.setSize (juce::jmax (0, numChannels), juce::jmax (0, numSamples));
        m_captureBuffer.clear();
    }

    // The audio thread writes through these pointers only: AudioBuffer's own write access
    // would touch its "clear" flag on every block, which the timer reads while copying.
    m_captureBuffer.setNotClear();
    for (int c = 0; c < 2; ++c)
        m_channels[c] = c < m_captureBuffer.getNumChannels() ? m_captureBuffer.getWritePointer (c) : nullptr;
    m_channelCount = juce::jmin (2, m_captureBuffer.getNumChannels());

    m_limit = m_captureBuffer.getNumSamples();
    m_captureComplete = false;
}

bool VelidorCapture::hasSize (int numChannels, int numSamples) const noexcept
{
    return juce::jmax (0, numChannels) == m_captureBuffer.getNumChannels()
        && juce::jmax (0, numSamples) == m_captureBuffer.getNumSamples();
}

void VelidorCapture::restart() noexcept
{
    m_fullEpoch = 0;
    m_epoch.fetch_add (1, std::memory_order_acq_rel);
}

int VelidorCapture::getCapturedSamples() const noexcept
{
    // The count belongs to the current capture only once the audio thread has started it.
    if (m_capturedEpoch.load (std::memory_order_acquire) != m_epoch.load (std::memory_order_acquire))
        return 0;
    return m_capturedSamples.load (std::memory_order_acquire);
}

void VelidorCapture::captureBlock (const juce::AudioBuffer<float>& buffer, bool isPlaying,
                                   juce::int64 position, bool positionKnown) noexcept
{
    const auto epoch = m_epoch.load (std::memory_order_acquire);
    if (m_capturedEpoch.load (std::memory_order_relaxed) != epoch)
    {
        m_capturedSamples.store (0, std::memory_order_relaxed);
        m_startKnown.store (false, std::memory_order_relaxed);
        m_capturedEpoch.store (epoch, std::memory_order_release);
    }

    if (! isPlaying)
        return;

    const int limit = m_limit;
    const int captured = m_capturedSamples.load (std::memory_order_relaxed);
    const int n = buffer.getNumSamples();

    if (captured < limit)
    {
        const int m = juce::jmin (n, limit - captured);
        const int channels = juce::jmin (buffer.getNumChannels(), (int) m_channelCount);

        if (captured == 0)
        {
            m_startSample.store (position, std::memory_order_relaxed);
            m_startKnown.store (positionKnown, std::memory_order_relaxed);
        }

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::copy (m_channels[c] + captured, buffer.getReadPointer (c), m);

        m_capturedSamples.store (captured + m, std::memory_order_release);

        if (captured + m < limit)
            return;
    }

    // Five seconds are stored: the timer ends the capture of the whole group.
    m_fullEpoch.store (epoch, std::memory_order_release);
}

bool VelidorCapture::takeFullCapture() noexcept
{
    const auto full = m_fullEpoch.exchange (0, std::memory_order_acq_rel);
    return full != 0 && full == m_epoch.load (std::memory_order_acquire);
}
