/*
 * Sorts each audio block into one of 201 relaxed counters by the percentage of its real-time
 * budget that processing took. add finds the bucket using the high-resolution counter's rate,
 * while reset and copyTo clear and read the counters from other threads without a lock.
 */
#include "ta_juce_helpers/processor/TaJuceCpuLoadHistogram.h"

TaJuceCpuLoadHistogram::TaJuceCpuLoadHistogram() noexcept
{
    reset();
}

int TaJuceCpuLoadHistogram::computeBucket (juce::int64 elapsedTicks, int numSamples, double sampleRate,
                                           juce::int64 ticksPerSecond) noexcept
{
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return -1;

    // The budget is the block's duration in counter ticks: 512 samples at 48000 Hz with 1000000
    // ticks per second give 10666 ticks, and 8000 elapsed ticks then give a load of 75, so bucket
    // 75.
    const auto budget = (juce::int64) ((double) numSamples / sampleRate * (double) ticksPerSecond);
    if (budget <= 0)
        return -1;   // a budget below one counter tick: no load to compare with (and no division by 0)

    const juce::int64 load = (elapsedTicks * 100) / budget;
    // Negative elapsed ticks land in bucket 0, and any block taking more than twice its budget
    // lands in bucket 200.
    return (int) juce::jlimit<juce::int64> (0, 200, load);
}

void TaJuceCpuLoadHistogram::add (juce::int64 elapsedTicks, int numSamples, double sampleRate) noexcept
{
    const int bucket = computeBucket (elapsedTicks, numSamples, sampleRate,
                                      juce::Time::getHighResolutionTicksPerSecond());
    if (bucket >= 0)
        m_buckets[bucket].fetch_add (1, std::memory_order_relaxed);
}

void TaJuceCpuLoadHistogram::reset() noexcept
{
    for (auto& b : m_buckets)
        b.store (0, std::memory_order_relaxed);
}

void TaJuceCpuLoadHistogram::copyTo (int (&dest)[numBuckets]) const noexcept
{
    for (int i = 0; i < numBuckets; ++i)
        dest[i] = m_buckets[i].load (std::memory_order_relaxed);
}
