#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The per-block CPU-load histogram: 201 buckets of the percentage of each block's real-time
    budget that processing took (at most 200). Written on the audio thread, read and cleared by
    the diagnostics without a lock (relaxed counters). */
class TaJuceCpuLoadHistogram
{
public:
    static constexpr int numBuckets = 201;

    TaJuceCpuLoadHistogram() noexcept;

    /** Bucket of a block: the percentage of its real-time budget that processing took, at
        most 200; -1 when the block has no budget to compare with. */
    static int computeBucket (juce::int64 elapsedTicks, int numSamples, double sampleRate,
                              juce::int64 ticksPerSecond) noexcept;

    /** Counts one block (blocks without a budget are not counted). */
    void add (juce::int64 elapsedTicks, int numSamples, double sampleRate) noexcept;
    void reset() noexcept;
    void copyTo (int (&dest)[numBuckets]) const noexcept;

private:
    std::atomic<int> m_buckets[numBuckets];

    JUCE_DECLARE_NON_COPYABLE (TaJuceCpuLoadHistogram)
};
