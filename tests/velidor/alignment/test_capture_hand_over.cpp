// The hand-over of a finished capture to the calculation: a lease on the capture's buffer that
// the worker copies from, and a new capture that never overwrites a buffer not yet copied.
#include "velidor/support/VelidorTestSupport.h"
#include "velidor/alignment/VelidorCapture.h"
#include "support/TaLogCapture.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
juce::AudioBuffer<float> constantBlock (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

/** Every sample of the first n of channel c of the store equals value. */
bool holds (const CaptureStore& store, int c, int n, float value)
{
    for (int i = 0; i < n; ++i)
        if (store.getChannel (c)[i] != value)
            return false;
    return true;
}
} // namespace

//==============================================================================
// While the worker has yet to copy a capture, a new capture stores nothing (restart could not
// wait); it starts at the first block after the copy. A new size or a prepare while leased
// gives the instance a new buffer and leaves the leased one to the worker.
TEST (CaptureHandOver, ANewCaptureStartsOnlyOnceTheLastOneIsCopied)
{
    constexpr int length = 1000;
    VelidorCapture capture;
    capture.prepare (2, length);
    capture.restart();
    capture.captureBlock (constantBlock (2, length, 1.0f), true, 0, true);
    ASSERT_EQ (capture.getCapturedSamples(), length);

    auto lease = capture.lease();
    ASSERT_TRUE (capture.isLeased());
    const auto* leased = lease.get();

    {
        ta_test::LogCapture log;
        capture.restart (0);
        EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("WARNING: a calculation has not yet copied the last capture"));
    }

    for (int block = 0; block < 3; ++block)
    {
        capture.captureBlock (constantBlock (2, 100, 2.0f), true, 0, true);
        EXPECT_EQ (capture.getCapturedSamples(), 0);
    }
    EXPECT_TRUE (holds (*leased, 0, length, 1.0f));
    EXPECT_TRUE (holds (*leased, 1, length, 1.0f));

    lease.release();
    EXPECT_FALSE (capture.isLeased());
    capture.captureBlock (constantBlock (2, 100, 2.0f), true, 0, true);
    EXPECT_EQ (capture.getCapturedSamples(), 100);

    // Prepared while leased: the instance gets a cleared buffer of its own, the lease keeps
    // its samples (and the buffer alive).
    auto second = capture.lease();
    capture.prepare (2, length);
    EXPECT_FALSE (capture.isLeased());
    EXPECT_TRUE (holds (*second.get(), 0, 100, 2.0f));
    auto third = capture.lease();
    EXPECT_NE (third.get(), second.get());
    EXPECT_TRUE (holds (*third.get(), 0, length, 0.0f));

    // Copies of a lease are claims of their own.
    {
        auto copy = third;
        third.release();
        EXPECT_TRUE (capture.isLeased());
    }
    EXPECT_FALSE (capture.isLeased());
}

// restart waits for the worker's copy, so the new capture starts at the next block.
TEST (CaptureHandOver, RestartWaitsForTheCopy)
{
    VelidorCapture capture;
    capture.prepare (1, 500);
    capture.restart();
    capture.captureBlock (constantBlock (1, 500, 1.0f), true, 0, true);

    auto lease = capture.lease();
    std::mutex m;
    std::condition_variable cv;
    bool restarting = false;

    std::thread worker ([&]
    {
        std::unique_lock<std::mutex> l (m);
        cv.wait (l, [&] { return restarting; });
        l.unlock();
        lease.release();
    });

    {
        std::lock_guard<std::mutex> l (m);
        restarting = true;
    }
    cv.notify_one();
    capture.restart();
    EXPECT_FALSE (capture.isLeased());
    worker.join();

    capture.captureBlock (constantBlock (1, 64, 3.0f), true, 0, true);
    EXPECT_EQ (capture.getCapturedSamples(), 64);
}

//==============================================================================
// The audio thread captures without pause (each sample a running count, so every capture is
// one unbroken run of counts) while the message thread ends captures, leases them to a worker
// and starts new ones, sometimes without waiting for the copy. Every copy the worker makes
// must be one unbroken run: a copy mixing two captures would show a jump. Run under
// ThreadSanitizer in CI.
TEST (CaptureHandOverStress, CopiesNeverMixTwoCaptures)
{
    constexpr int length = 4096, blockSize = 64;
    VelidorCapture capture;
    capture.prepare (1, length);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (1, blockSize);
        juce::uint32 count = 0;
        while (! stop.load (std::memory_order_relaxed))
        {
            for (int i = 0; i < blockSize; ++i, ++count)
            {
                const juce::uint32 bits = count & 0x007fffffu;   // a finite float for every count
                std::memcpy (block.getWritePointer (0) + i, &bits, sizeof (bits));
            }
            capture.captureBlock (block, true, 0, true);
        }
    });

    std::mutex queueLock;
    std::condition_variable queued;
    std::deque<std::pair<CaptureStore::Lease, int>> leases;
    std::atomic<int> copies { 0 }, broken { 0 };
    bool noMore = false;

    std::thread worker ([&]
    {
        std::vector<float> copy (length);
        for (;;)
        {
            std::unique_lock<std::mutex> l (queueLock);
            queued.wait (l, [&] { return noMore || ! leases.empty(); });
            if (leases.empty())
                return;
            auto item = std::move (leases.front());
            leases.pop_front();
            l.unlock();

            const int n = item.second;
            std::memcpy (copy.data(), item.first.get()->getChannel (0), sizeof (float) * (size_t) n);
            item.first.release();

            for (int i = 1; i < n; ++i)
            {
                juce::uint32 a, b;
                std::memcpy (&a, &copy[(size_t) i - 1], sizeof (a));
                std::memcpy (&b, &copy[(size_t) i], sizeof (b));
                if (b != ((a + 1) & 0x007fffffu))
                {
                    ++broken;
                    break;
                }
            }
            ++copies;
        }
    });

    // (Restarts that give up waiting write a warning each: kept out of the process log.)
    ta_test::LogCapture log;

    for (int round = 0; round < 300; ++round)
    {
        capture.restart (round % 3 == 0 ? 0 : VelidorCapture::maxCopyWaitMs);

        // Wait for some samples of this capture (a full one, every other round).
        const int wanted = round % 2 == 0 ? length : length / 3;
        for (int spins = 0; capture.getCapturedSamples() < wanted && spins < 2000000; ++spins)
            std::this_thread::yield();

        const int n = capture.getCapturedSamples();
        {
            std::lock_guard<std::mutex> l (queueLock);
            leases.emplace_back (capture.lease(), n);
        }
        queued.notify_one();
    }

    {
        std::lock_guard<std::mutex> l (queueLock);
        noMore = true;
    }
    queued.notify_one();
    worker.join();
    stop = true;
    audio.join();

    EXPECT_EQ (copies.load(), 300);
    EXPECT_EQ (broken.load(), 0);
    EXPECT_FALSE (capture.isLeased());
}
