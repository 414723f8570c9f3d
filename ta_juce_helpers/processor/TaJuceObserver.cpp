/*
 * Measures signal levels for meters: the audio thread finds the largest absolute sample of the
 * selected audio in each block and raises a shared peak, and a display thread takes that peak and
 * turns it into a dB level that falls at a set release rate. No locks are used: the audio thread
 * only raises the peak with a compare-and-swap, and the display swaps the floor marker back in
 * with one exchange. A reset is either made at once, or asked for and then made by the feeding
 * thread at its next block, with reads giving the reset values meanwhile. Every new peak or reset
 * moves the content generation so displays know to read again.
 */
#include "ta_juce_helpers/processor/TaJuceObserver.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;
}

//==============================================================================
TaJuceObserverTimeDomainLevel::TaJuceObserverTimeDomainLevel()
    : lastReadTime (getCurrentTimeMs())
{
}

juce::int64 TaJuceObserverTimeDomainLevel::getCurrentTimeMs() noexcept
{
    // Monotonic: a change of the wall clock must not move the display.
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}

float TaJuceObserverTimeDomainLevel::toDb (float linear) noexcept
{
    // Below 1e-10 the result is silenceDb; 0.5 gives 20 * log10 (0.5), about -6.02 dB, and 1.0
    // gives 0 dB.
    return linear < 1.0e-10f ? silenceDb : 20.0f * std::log10 (linear);
}

void TaJuceObserverTimeDomainLevel::reset()
{
    peak.store (resetValue, relaxed);
    heldPeak.store (resetValue, relaxed);
    levelDb.store (floorValue, relaxed);
    // The generation moves on so a display that kept the old count reads the reset values.
    contentPublished();
}

void TaJuceObserverTimeDomainLevel::requestReset() noexcept
{
    resetRequested.store (true, std::memory_order_release);
    contentPublished();
}

bool TaJuceObserverTimeDomainLevel::takeReset() noexcept
{
    if (! isResetPending())
        return false;

    // The values first: a read that finds the request gone finds them.
    TaJuceObserverTimeDomainLevel::reset();
    resetRequested.store (false, std::memory_order_release);
    return true;
}

void TaJuceObserverTimeDomainLevel::mergePeak (float blockPeak) noexcept
{
    // On failure compare_exchange_weak reloads current. The loop ends once the stored value is at
    // least blockPeak, or after our store succeeds. If the display swapped in the floor marker
    // meanwhile, the next pass stores over it.
    float current = peak.load (relaxed);

    // The display may swap the marker in at any time; only ever raise the value.
    while (blockPeak > current)
    {
        if (peak.compare_exchange_weak (current, blockPeak, relaxed, relaxed))
        {
            // Publishes only when this block raised the peak; a lower block peak changes nothing
            // and returns silently.
            contentPublished();
            return;
        }
    }
}

float TaJuceObserverTimeDomainLevel::getLevelDb()
{
    return getLevelDbAt (getCurrentTimeMs());
}

float TaJuceObserverTimeDomainLevel::getLevelDbAt (juce::int64 nowMs)
{
    // A reset that waits for the feeding thread reads as made; the peak (perhaps one from
    // before it) is left for that thread to replace.
    if (isResetPending())
        return offsetDb.load (relaxed) + levelAt (resetValue, floorValue, nowMs);

    // Taking the peak and putting the floor marker back in one step means a block peak merged
    // after this lands in the next read and is never lost.
    const float newPeak = peak.exchange (floorValue, relaxed);
    float held;

    // The floor marker means no block arrived since the last read, so the level is drawn from the
    // held peak.
    if (newPeak != floorValue)
    {
        held = newPeak;
        heldPeak.store (held, relaxed);
    }
    else
    {
        held = heldPeak.load (relaxed);
    }

    const float db = levelAt (held, levelDb.load (relaxed), nowMs);
    levelDb.store (db, relaxed);
    // The next read measures its release fall from this moment.
    lastReadTime.store (nowMs, relaxed);
    return offsetDb.load (relaxed) + db;
}

float TaJuceObserverTimeDomainLevel::getPeakDb()
{
    return offsetDb.load (relaxed) + toDb (isResetPending() ? resetValue : heldPeak.load (relaxed));
}

float TaJuceObserverTimeDomainLevel::levelAt (float held, float previousDb, juce::int64 nowMs) const noexcept
{
    float db = toDb (held);
    const float rate = releaseDbPerSecond.load (relaxed);

    // With releaseOff the level jumps straight to the held peak's dB.
    if (rate != releaseOff)
    {
        // A clock read taken before lastReadTime was stored would give a negative span; it counts
        // as 0 ms.
        const auto ms = juce::jmax ((juce::int64) 0, nowMs - lastReadTime.load (relaxed));
        // Example: previousDb -6, rate 13.333 dB/s, 150 ms since the last read gives -6 - 2.0 = -8
        // dB. If the held peak is -20 dB, the display shows -8.
        const float fallen = previousDb - (float) ms * direction * rate / 1000.0f;

        if (direction * fallen > direction * db)
            db = fallen;
    }
    return db;
}

float TaJuceObserverTimeDomainLevel::peekLevelDbAt (juce::int64 nowMs) const noexcept
{
    if (isResetPending())
        return offsetDb.load (relaxed) + levelAt (resetValue, floorValue, nowMs);

    // Only loads, no exchange, so the peak stays for the next real read.
    const float newPeak = peak.load (relaxed);
    const float held = newPeak != floorValue ? newPeak : heldPeak.load (relaxed);
    return offsetDb.load (relaxed) + levelAt (held, levelDb.load (relaxed), nowMs);
}

float TaJuceObserverTimeDomainLevel::getLevel() noexcept
{
    if (isResetPending())
        return resetValue;

    const float current = peak.load (relaxed);

    if (current == floorValue)
        return heldPeak.load (relaxed);

    // The peak is not replaced by the floor marker, so the next getLevelDb still sees it as new
    // data.
    heldPeak.store (current, relaxed);
    return current;
}

void TaJuceObserverTimeDomainLevel::setReleaseTime (float seconds) noexcept
{
    // Example: 1.5 s gives 20 / 1.5 = 13.333 dB/s. 1e6 s gives rate 0, so the level never falls
    // below the previous one.
    if (seconds == 0.0f)
        setReleaseDbPerSecond (releaseOff);
    else if (seconds == 1.0e6f)
        setReleaseDbPerSecond (0.0f);
    else
        setReleaseDbPerSecond (20.0f / seconds);
}

//==============================================================================
void TaJuceObserverTimeDomainLevelSingleChannel::observeAudio (const juce::AudioBuffer<float>& buffer)
{
    // Read once, so the whole block uses one selection even if the display changes it meanwhile.
    const int selection = channel.load (relaxed);
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (selection == noChannel || numSamples <= 0)
        return;

    constexpr float largest = std::numeric_limits<float>::max();
    // Stays -1 only when every sample was NaN or infinite; nothing is merged then.
    float blockPeak = -1.0f;   // below any |sample|: any observed sample counts as new data

    auto observe = [&blockPeak] (float v) noexcept
    {
        const float a = std::abs (v);

        // NaN fails both tests; an infinite sample would freeze the display at +inf.
        if (a > blockPeak && a <= largest)
            blockPeak = a;
    };

    if (selection == midChannel || selection == sideChannel)
    {
        if (numChannels < 2)
            return;

        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (1);

        // Example: L = 0.8, R = 0.4 gives mid 0.6 and side 0.2.
        if (selection == midChannel)
            for (int i = 0; i < numSamples; ++i)
                observe ((left[i] + right[i]) * 0.5f);
        else
            for (int i = 0; i < numSamples; ++i)
                observe ((left[i] - right[i]) * 0.5f);
    }
    else if (selection == allChannels)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float* data = buffer.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
                observe (data[i]);
        }
    }
    else
    {
        // An index the block does not have observes nothing.
        if (selection < 0 || selection >= numChannels)
            return;

        const float* data = buffer.getReadPointer (selection);

        for (int i = 0; i < numSamples; ++i)
            observe (data[i]);
    }

    if (blockPeak >= 0.0f)
        mergePeak (blockPeak);
}

//==============================================================================
TaJuceObserverLevelMeter::TaJuceObserverLevelMeter (int channelToWatch)
{
    // Stores the selection only; a noChannel meter observes nothing until setChannel is called.
    setChannel (channelToWatch);
}
