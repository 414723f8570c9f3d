#pragma once

#include <juce_core/juce_core.h>

#include "ta_juce_helpers/core/TaMemoryPages.h"

#include <algorithm>
#include <atomic>

/** A delay line of whole samples that moves to a new delay by crossfading between two read
    positions of one circular history.

    init() allocates and touches every page of the history (never on the audio thread, which
    then writes it without a page fault). requestDelay() may be called from any
    thread; processChannel() runs on the audio thread. A request is taken at the end of a
    block in which no crossfade runs, with an atomic exchange, so a request made at any moment
    is either taken whole or waits for the next block; only a newer request replaces it. The
    crossfade then mixes 9999 samples (weights 0.0001 to about 0.99995, single-precision steps
    of 0.0001) before the new delay plays alone.
*/
template <typename T>
class CDelayDoubleBufferFilter
{
public:
    static constexpr int defaultMaxDelay = 960000;
    static constexpr float fadeStep = 0.0001f;

    CDelayDoubleBufferFilter() = default;
    virtual ~CDelayDoubleBufferFilter() = default;

    /** Allocates maxDelay + 1 samples of history filled with fillValue and plays delay 0. */
    void init (T fillValue)
    {
        buffer.free();
        maxDelay = defaultMaxDelay;
        buffer.malloc ((size_t) maxDelay + 1);
        ta::touchPagesForWriting (buffer.get(), ((size_t) maxDelay + 1) * sizeof (T));
        std::fill (buffer.get(), buffer.get() + maxDelay + 1, fillValue);
        currentDelay = 0;
        nextDelay = 0;
        fadePosition = 0.0f;
        pendingDelay.store (-1, std::memory_order_relaxed);
        writeIndex = 0;
    }

    /** Asks for a new delay (any thread); kept within 0 .. defaultMaxDelay. */
    void requestDelay (int samples) noexcept
    {
        pendingDelay.store (juce::jlimit (0, (int) defaultMaxDelay, samples), std::memory_order_relaxed);
    }

    /** Delays one channel in place (audio thread). Without init() the data is left as it is. */
    void processChannel (T* data, int numSamples) noexcept
    {
        if (buffer == nullptr || data == nullptr)
            return;

        T* const history = buffer.get();
        const int size = maxDelay + 1;

        for (int n = 0; n < numSamples; ++n)
        {
            if (++writeIndex > maxDelay)
                writeIndex = 0;

            history[writeIndex] = data[n];

            int a = writeIndex - currentDelay;
            int b = writeIndex - nextDelay;

            while (a < 0) a += size;
            while (b < 0) b += size;

            const float l = fadePosition;

            if (l > 0.0f)
            {
                fadePosition = l + fadeStep;

                if (fadePosition >= 1.0f)
                {
                    std::swap (currentDelay, nextDelay);
                    fadePosition = 0.0f;
                }
            }

            const T w = (T) l;
            data[n] = w * history[b] + ((T) 1 - w) * history[a];
        }

        // A new delay starts fading only between blocks and never while a crossfade runs.
        if (fadePosition == 0.0f && pendingDelay.load (std::memory_order_relaxed) != -1)
        {
            const int requested = pendingDelay.exchange (-1, std::memory_order_relaxed);

            if (requested != -1 && requested != currentDelay)
            {
                nextDelay = requested;
                fadePosition = fadeStep;
            }
        }
    }

    // Read on the audio thread (or while it is stopped).
    int getMaxDelay() const noexcept        { return maxDelay; }
    int getCurrentDelay() const noexcept    { return currentDelay; }
    int getNextDelay() const noexcept       { return nextDelay; }
    float getFadePosition() const noexcept  { return fadePosition; }
    bool isCrossfading() const noexcept     { return fadePosition != 0.0f; }

    /** The request not yet taken, or -1 (any thread). */
    int getPendingDelay() const noexcept    { return pendingDelay.load (std::memory_order_relaxed); }

private:
    int maxDelay = 0;
    int currentDelay = 0;
    int nextDelay = 0;
    float fadePosition = 0.0f;
    std::atomic<int> pendingDelay { -1 };
    juce::HeapBlock<T> buffer;
    int writeIndex = 0;

    JUCE_DECLARE_NON_COPYABLE (CDelayDoubleBufferFilter)
};
