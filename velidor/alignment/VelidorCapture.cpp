#include "velidor/alignment/VelidorCapture.h"

#include <chrono>
#include <thread>

std::shared_ptr<CaptureStore> VelidorCapture::makeStore (int numChannels, int numSamples)
{
    return std::make_shared<CaptureStore> (numChannels, numSamples);
}

void VelidorCapture::prepare (int numChannels, int numSamples, std::shared_ptr<CaptureStore> fresh)
{
    if (fresh != nullptr && fresh->hasSize (numChannels, numSamples))
        m_store = std::move (fresh);
    else if (m_store == nullptr || ! m_store->hasSize (numChannels, numSamples) || m_store->hasReaders())
        m_store = makeStore (numChannels, numSamples);   // a calculation keeps its copy source
    else
        m_store->clear();

    // The audio thread writes through these pointers only.
    m_audioStore = m_store.get();
    for (int c = 0; c < 2; ++c)
        m_channels[c] = m_store->getChannel (c);
    m_channelCount = juce::jmin (2, m_store->getNumChannels());

    m_limit = m_store->getNumSamples();
    m_captureComplete = false;
}

bool VelidorCapture::hasSize (int numChannels, int numSamples) const noexcept
{
    return m_store != nullptr ? m_store->hasSize (numChannels, numSamples)
                              : (juce::jmax (0, numChannels) == 0 && juce::jmax (0, numSamples) == 0);
}

int VelidorCapture::getNumChannels() const noexcept   { return m_store != nullptr ? m_store->getNumChannels() : 0; }
int VelidorCapture::getBufferLength() const noexcept  { return m_store != nullptr ? m_store->getNumSamples() : 0; }
bool VelidorCapture::isLeased() const noexcept        { return m_store != nullptr && m_store->hasReaders(); }

CaptureStore::Lease VelidorCapture::lease() const
{
    return CaptureStore::Lease (m_store);
}

void VelidorCapture::restart (int maxWaitMs)
{
    // The worker copies every leased capture as soon as it starts and takes no product lock,
    // so this wait under the instance registry lock ends within milliseconds.
    if (isLeased())
    {
        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, maxWaitMs);

        while (isLeased() && juce::Time::getMillisecondCounterHiRes() < giveUp)
            std::this_thread::sleep_for (std::chrono::microseconds (200));

        if (isLeased())
            juce::Logger::writeToLog ("WARNING: a calculation has not yet copied the last capture; "
                                      "the new capture starts once it has");
    }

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
        // A new capture overwrites the buffer from sample 0: not while a calculation has yet
        // to copy it (the lease was taken before the restart, so this sees it; restart has
        // normally waited for the copy already).
        if (m_audioStore != nullptr && m_audioStore->hasReaders())
            return;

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
