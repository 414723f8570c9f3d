// Runs with the counting allocator (support/AllocationCounter.cpp): the engine's operations
// allocate nothing, kernels give back every buffer (also when building one fails), and the
// pools are built when the library loads and freed when it unloads.

#include "fft/FFTTestSupport.h"
#include "support/AllocationCounter.h"
#include "ta_juce_helpers/fft/FFTEngine.h"
#include "ta_juce_helpers/fft/FFTKernelPool.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace fft_test;

TEST (FFTAllocations, OperationsAndFrontEndsAllocateNothing)
{
    for (const int l2 : allLog2Lengths())
    {
        const int N = 1 << l2;
        auto x = randomSignal (N, 4);
        std::vector<double> f ((size_t) N), y ((size_t) N), scratch ((size_t) N);
        std::vector<ComplexType<double>> spectrum ((size_t) N / 2 + 1);

        const ta_test::ScopedAllocationCount allocations;
        FFTEngine::forward (N, f.data(), x.data());
        FFTEngine::inverse (N, f.data(), y.data());
        FFTEngine::rescale (N, y.data());
        FFTEngine::realToSpectrum (N, spectrum.data(), x.data(), scratch.data());
        FFTEngine::spectrumToReal (N, spectrum.data(), y.data(), scratch.data());
        const int slot = FFTEngine::acquireKernelSlot (l2);
        FFTEngine::releaseKernelSlot (l2, slot);
        EXPECT_EQ (allocations.count(), 0) << "N = " << N;
    }
}

TEST (FFTAllocations, AKernelPoolAllocatesInOrderAndFreesInReverse)
{
    constexpr int l2 = 9, N = 1 << l2;
    std::vector<int64_t> expected;
    for (int slot = 0; slot < 16; ++slot)
        expected.insert (expected.end(), { N * 8, N / 4 * 4, N / 4 * 8 });
    for (int slot = 15; slot >= 0; --slot)
        expected.insert (expected.end(), { -(N / 4 * 8), -(N / 4 * 4), -(N * 8) });

    const auto before = ta_test::liveAllocations();
    ta_test::startRecordingSizes();
    {
        FFTKernelPool<double, l2> pool;
    }
    const auto after = ta_test::liveAllocations();
    const auto events = ta_test::stopRecordingSizes();

    // Built in slot order, each kernel: work buffer, bit-reversal table, cosine table;
    // destroyed from slot 15 down, each kernel: cosine table, bit-reversal table, work buffer.
    EXPECT_EQ (events, expected);
    EXPECT_EQ (after.blocks, before.blocks);
    EXPECT_EQ (after.bytes, before.bytes);
}

TEST (FFTAllocations, AFailedAllocationWhileBuildingReleasesEverythingAlreadyBuilt)
{
    // Fail the k-th buffer of a pool of sixteen float kernels (48 buffers): the exception
    // leaves the constructor, and every buffer allocated before it is freed again.
    for (const int k : { 0, 1, 2, 3, 4, 5, 23, 46, 47 })
    {
        const auto before = ta_test::liveAllocations();
        ta_test::failThreadAllocationsAfter (k);
        bool threw = false;
        try
        {
            FFTKernelPool<float, 10> pool;
        }
        catch (const std::bad_alloc&)
        {
            threw = true;
        }
        EXPECT_TRUE (threw) << "failing buffer " << k;
        ta_test::failThreadAllocationsAfter (-1);

        EXPECT_EQ (ta_test::liveAllocations().blocks, before.blocks) << "failing buffer " << k;
        EXPECT_EQ (ta_test::liveAllocations().bytes, before.bytes) << "failing buffer " << k;
    }

    ta_test::failThreadAllocationsAfter (48);
    using FloatPool = FFTKernelPool<float, 10>;
    EXPECT_NO_THROW (FloatPool());
    ta_test::failThreadAllocationsAfter (-1);
}

TEST (FFTAllocations, PoolsAreBuiltWhenTheLibraryLoadsAndFreedWhenItUnloads)
{
    // The twenty pools in load order: double kernels by rising length, then float kernels.
    std::vector<int64_t> built;
    int64_t totalBytes = 0;
    for (const int elementSize : { 8, 4 })
        for (const int l2 : allLog2Lengths())
            for (int slot = 0; slot < 16; ++slot)
            {
                const int N = 1 << l2, C = std::min (N / 4, 1024);
                built.insert (built.end(), { (int64_t) N * elementSize, (int64_t) N, (int64_t) C * elementSize });
                totalBytes += (int64_t) N * elementSize + N + (int64_t) C * elementSize;
            }
    std::vector<int64_t> freed;
    for (auto it = built.rbegin(); it != built.rend(); ++it)
        freed.push_back (-*it);

    const auto x = randomSignal (4096, 9);
    std::vector<double> fromModule (4096), fromHere (4096);

    const auto beforeLoad = ta_test::liveAllocations();
    ta_test::startRecordingSizes();
    void* module = ::dlopen (TA_FFT_LOAD_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    const auto afterLoad = ta_test::liveAllocations();
    const auto loadEvents = ta_test::stopRecordingSizes();
    ASSERT_NE (module, nullptr) << ::dlerror();

    EXPECT_EQ (loadEvents.size(), 960u);
    EXPECT_TRUE (loadEvents == built) << "pools built in another order or size";
    EXPECT_EQ (afterLoad.blocks - beforeLoad.blocks, 960);
    EXPECT_EQ (afterLoad.bytes - beforeLoad.bytes, totalBytes);
    EXPECT_GT (totalBytes, 56ll << 20);   // about 57 MiB: see docs/fft-engine.md
    EXPECT_LT (totalBytes, 58ll << 20);

    // The module's engine computes what this process's engine computes.
    using Forward = void (*) (int, double*, const double*);
    auto probeForward = reinterpret_cast<Forward> (::dlsym (module, "taFftProbeForward"));
    ASSERT_NE (probeForward, nullptr);
    probeForward (4096, fromModule.data(), x.data());
    FFTEngine::forward (4096, fromHere.data(), x.data());
    EXPECT_TRUE (bitsEqual (fromModule, fromHere));

    const auto beforeUnload = ta_test::liveAllocations();
    ta_test::startRecordingSizes();
    const int closed = ::dlclose (module);
    const auto afterUnload = ta_test::liveAllocations();
    const auto unloadEvents = ta_test::stopRecordingSizes();

    EXPECT_EQ (closed, 0);
    EXPECT_EQ (::dlopen (TA_FFT_LOAD_PROBE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
    EXPECT_TRUE (unloadEvents == freed) << "pools freed in another order, or not all";
    EXPECT_EQ (afterUnload.blocks - beforeUnload.blocks, -960);
    EXPECT_EQ (afterUnload.bytes - beforeUnload.bytes, -totalBytes);
}
