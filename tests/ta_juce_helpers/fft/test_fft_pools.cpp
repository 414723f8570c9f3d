// Taking and giving back pooled kernels, and transforms from many threads at once.

#include "fft/FFTTestSupport.h"
#include "support/DeadlockWatchdog.h"
#include "ta_juce_helpers/fft/FFTEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace fft_test;

namespace
{
// The pools are shared by the whole process, so every test that takes slots checks at its end that
// none is left busy. A slot left held would change which slot later tests receive. An ASSERT
// failure here returns only from this helper.
void expectAllSlotsFree()
{
    for (int l2 = FFTLengths::minLog2; l2 <= FFTLengths::maxLog2; ++l2)
        for (int slot = 0; slot < FFTEngine::kernelsPerLength; ++slot)
            ASSERT_EQ (FFTEngine::getKernelSlotBusy (l2, slot), 0) << "log2 N " << l2 << ", slot " << slot;
}

/** The k-th input of a thread: a signal that differs by thread and iteration. */
void makeInput (std::vector<double>& x, int thread, int iteration)
{
    // The input depends only on the thread and the iteration, so the single-threaded and threaded
    // runs can rebuild it exactly. It repeats every seven iterations; the second term adds a small
    // pattern with period 17 that differs by thread.
    const double a = 0.001 * (thread + 1), b = 0.37 * (iteration % 7 + 1);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = std::sin (a * (double) n + b) + 1e-3 * (double) ((n * (size_t) (thread + 3)) % 17);
}
}

//==============================================================================
TEST (FFTPools, SixteenHeldGivesMinusOneForThatLengthOnly)
{
    for (const int l2 : allLog2Lengths())
    {
        SCOPED_TRACE (testing::Message() << "log2 N = " << l2);
        for (int expected = 0; expected < 16; ++expected)
            ASSERT_EQ (FFTEngine::acquireKernelSlot (l2), expected);   // lowest free first

        // With all sixteen slots of this length held, acquireKernelSlot returns -1 at once instead
        // of waiting, and keeps doing so.
        EXPECT_EQ (FFTEngine::acquireKernelSlot (l2), -1);
        EXPECT_EQ (FFTEngine::acquireKernelSlot (l2), -1);

        for (const int other : allLog2Lengths())
        {
            if (other == l2)
                continue;
            const int slot = FFTEngine::acquireKernelSlot (other);
            // Each length has its own pool: the other lengths still give their slot 0 while this
            // one is full.
            EXPECT_EQ (slot, 0) << "other length " << other;
            FFTEngine::releaseKernelSlot (other, slot);
        }

        for (int slot = 0; slot < 16; ++slot)
        {
            EXPECT_EQ (FFTEngine::getKernelSlotBusy (l2, slot), 1);
            FFTEngine::releaseKernelSlot (l2, slot);
        }
    }
    expectAllSlotsFree();

    // Log2 lengths 7 and 18 lie just outside the ten lengths 256 to 131072 and have no pool at
    // all.
    EXPECT_EQ (FFTEngine::acquireKernelSlot (7), -1);
    EXPECT_EQ (FFTEngine::acquireKernelSlot (18), -1);
}

TEST (FFTPools, TheLowestFreeSlotWins)
{
    const int l2 = 10;
    ASSERT_EQ (FFTEngine::acquireKernelSlot (l2), 0);
    ASSERT_EQ (FFTEngine::acquireKernelSlot (l2), 1);
    FFTEngine::releaseKernelSlot (l2, 0);
    EXPECT_EQ (FFTEngine::acquireKernelSlot (l2), 0);
    // Slot 1 is still held, so after slot 0 is taken again the next free slot is 2, not 1.
    EXPECT_EQ (FFTEngine::acquireKernelSlot (l2), 2);

    FFTEngine::releaseKernelSlot (l2, 1);
    EXPECT_EQ (FFTEngine::acquireKernelSlot (l2), 1);

    for (int slot = 0; slot < 16; ++slot)
    {
        const int busy = FFTEngine::getKernelSlotBusy (l2, slot);
        EXPECT_TRUE (busy == 0 || busy == 1);
        EXPECT_EQ (busy, slot <= 2 ? 1 : 0) << "slot " << slot;
    }
    for (int slot = 0; slot <= 2; ++slot)
        FFTEngine::releaseKernelSlot (l2, slot);
    expectAllSlotsFree();
}

TEST (FFTPools, ACallerWaitsWhileAllSixteenAreHeldAndRunsOnTheSlotGivenBack)
{
    constexpr int l2 = 12, N = 1 << l2;
    for (int slot = 0; slot < 16; ++slot)
        ASSERT_EQ (FFTEngine::acquireKernelSlot (l2), slot);

    const auto x = randomSignal (N, 8);
    std::vector<double> f ((size_t) N), expected ((size_t) N);
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;

    // All sixteen slots of this length are held by the test, so this forward call must wait for a
    // slot rather than fail or skip.
    std::thread caller ([&]
    {
        FFTEngine::forward (N, f.data(), x.data());
        const std::lock_guard<std::mutex> l (lock);
        done = true;
        cv.notify_all();
    });

    {
        // While every kernel is held the caller cannot finish (this waits only to give it
        // the chance; it never passes because of the wait).
        std::unique_lock<std::mutex> l (lock);
        // wait_for with a predicate returns false if the wait times out. A false result means the
        // caller had not finished while every slot was held.
        EXPECT_FALSE (cv.wait_for (l, std::chrono::milliseconds (50), [&] { return done; }));
    }

    // Slot 9 becomes the only free slot, so the waiting caller can only run on it.
    FFTEngine::releaseKernelSlot (l2, 9);
    {
        std::unique_lock<std::mutex> l (lock);
        EXPECT_TRUE (cv.wait_for (l, std::chrono::seconds (60), [&] { return done; }));
    }
    caller.join();

    // It ran on slot 9 and gave it back; the other fifteen are still held here.
    EXPECT_EQ (FFTEngine::getKernelSlotBusy (l2, 9), 0);
    for (int slot = 0; slot < 16; ++slot)
        if (slot != 9)
            FFTEngine::releaseKernelSlot (l2, slot);
    expectAllSlotsFree();

    FFTEngine::forward (N, expected.data(), x.data());
    // The result computed on slot 9 must match, bit for bit, one computed on whichever slot is
    // lowest free now.
    EXPECT_TRUE (bitsEqual (f, expected));
}

//==============================================================================
TEST (FFTPoolStress, SeventeenThreadsHoldAtMostSixteenKernelsAndNeverShareOne)
{
    // Seventeen threads over sixteen slots ensure that some thread is always waiting, so acquire
    // and release race.
    constexpr int l2 = 11, threads = 17, rounds = 200;
    std::atomic<int> occupant[16];
    for (auto& o : occupant)
        o.store (-1);
    std::atomic<int> inUse { 0 }, maxInUse { 0 }, sharedKernels { 0 }, finished { 0 };
    std::atomic<bool> go { false };

    {
        DeadlockWatchdog watchdog ("FFTPoolStress.SeventeenThreadsHoldAtMostSixteenKernelsAndNeverShareOne");
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
        {
            pool.emplace_back ([&, t]
            {
                while (! go.load())
                    std::this_thread::yield();

                for (int r = 0; r < rounds; ++r)
                {
                    int slot;
                    while ((slot = FFTEngine::acquireKernelSlot (l2)) < 0)
                        std::this_thread::yield();

                    // occupant records which thread holds each slot. If exchange finds another
                    // thread's id, two threads were handed the same slot at once.
                    if (occupant[slot].exchange (t) != -1)
                        sharedKernels.fetch_add (1);
                    const int now = inUse.fetch_add (1) + 1;
                    int seen = maxInUse.load();
                    // compare_exchange_weak reloads seen when it fails. The loop ends once the
                    // stored maximum is at least now or this thread's store succeeds.
                    while (now > seen && ! maxInUse.compare_exchange_weak (seen, now)) {}

                    // A signal fence only stops the compiler from removing the loop; it adds no
                    // hardware barrier.
                    for (int spin = 0; spin < 50; ++spin)   // hold it a little while
                        std::atomic_signal_fence (std::memory_order_seq_cst);

                    // The slot's bookkeeping is cleared before the slot is released. In the other
                    // order, a thread that took the slot next could still find this thread's id
                    // and count a share that never happened.
                    inUse.fetch_sub (1);
                    occupant[slot].store (-1);
                    FFTEngine::releaseKernelSlot (l2, slot);
                }
                finished.fetch_add (1);
            });
        }
        go.store (true);
        for (auto& th : pool)
            th.join();
    }

    EXPECT_EQ (finished.load(), threads);
    EXPECT_EQ (sharedKernels.load(), 0);
    // At most sixteen can be in use at once, since there are only sixteen slots. At least one
    // proves the loop ran at all.
    EXPECT_LE (maxInUse.load(), 16);
    EXPECT_GE (maxInUse.load(), 1);
    expectAllSlotsFree();
}

TEST (FFTPoolStress, SeventeenThreadsOfTransformsGiveTheBitsOfASingleThreadedRun)
{
    constexpr int l2 = 12, N = 1 << l2, threads = 17, rounds = 200;

    // Single-threaded: every thread's sequence of transforms, hashed.
    std::vector<uint64_t> expected ((size_t) threads);
    {
        std::vector<double> x ((size_t) N), f ((size_t) N), y ((size_t) N);
        for (int t = 0; t < threads; ++t)
        {
            // Each thread's chain of hashes starts from the same seed as the threaded run, so
            // equal hashes mean every result of the sequence was bitwise equal.
            uint64_t h = 14695981039346656037ull;
            for (int r = 0; r < rounds; ++r)
            {
                makeInput (x, t, r);
                // Even rounds run a forward transform; odd rounds run the inverse, reading x as a
                // spectrum.
                if (r % 2 == 0)
                {
                    FFTEngine::forward (N, f.data(), x.data());
                    h = hashBits (f, h);
                }
                else
                {
                    FFTEngine::inverse (N, x.data(), y.data());
                    h = hashBits (y, h);
                }
            }
            expected[(size_t) t] = h;
        }
    }

    std::vector<uint64_t> actual ((size_t) threads, 0);
    std::atomic<bool> go { false };
    {
        DeadlockWatchdog watchdog ("FFTPoolStress.SeventeenThreadsOfTransformsGiveTheBitsOfASingleThreadedRun");
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
        {
            pool.emplace_back ([&, t]
            {
                // Each thread has its own buffers, so only the engine's pools are shared.
                std::vector<double> x ((size_t) N), f ((size_t) N), y ((size_t) N);
                while (! go.load())
                    std::this_thread::yield();

                uint64_t h = 14695981039346656037ull;
                for (int r = 0; r < rounds; ++r)
                {
                    makeInput (x, t, r);
                    if (r % 2 == 0)
                    {
                        FFTEngine::forward (N, f.data(), x.data());
                        h = hashBits (f, h);
                    }
                    else
                    {
                        FFTEngine::inverse (N, x.data(), y.data());
                        h = hashBits (y, h);
                    }
                }
                // Each thread writes only its own entry. join() below orders these writes before
                // the comparison reads them.
                actual[(size_t) t] = h;
            });
        }
        go.store (true);
        for (auto& th : pool)
            th.join();
    }

    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (actual[(size_t) t], expected[(size_t) t]) << "thread " << t;
    expectAllSlotsFree();
}

TEST (FFTPoolStress, FrontEndsOfDifferentLengthsFromManyThreads)
{
    constexpr int threads = 8, rounds = 60;
    std::atomic<int> mismatches { 0 };
    std::atomic<bool> go { false };
    {
        DeadlockWatchdog watchdog ("FFTPoolStress.FrontEndsOfDifferentLengthsFromManyThreads");
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
        {
            pool.emplace_back ([&, t]
            {
                // t % 4 gives lengths 256, 512, 1024 and 2048, two threads each, so pools of
                // several lengths are in use at the same time.
                const int N = 256 << (t % 4);
                const auto signal = randomSignal (N, 500u + (uint64_t) t);
                std::vector<double> back ((size_t) N), scratch ((size_t) N), first ((size_t) N);
                std::vector<ComplexType<double>> spectrum ((size_t) N / 2 + 1);
                while (! go.load())
                    std::this_thread::yield();

                for (int r = 0; r < rounds; ++r)
                {
                    FFTEngine::realToSpectrum (N, spectrum.data(), signal.data(), scratch.data());
                    FFTEngine::spectrumToReal (N, spectrum.data(), back.data(), scratch.data());
                    // Every later round must reproduce the first round's output bit for bit.
                    if (r == 0)
                        first = back;
                    else if (! bitsEqual (back, first))
                        mismatches.fetch_add (1);
                }
            });
        }
        go.store (true);
        for (auto& th : pool)
            th.join();
    }
    EXPECT_EQ (mismatches.load(), 0);
    expectAllSlotsFree();
}
