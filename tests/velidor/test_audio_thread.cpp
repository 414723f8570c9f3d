// What the audio thread does, counted: no lock, no wait, no allocation and no page fault from
// prepareToPlay on, through playback, host automation, the frame-rate write-back, a capture,
// the crossfades to the alignment's delays and bypass; and no copy of a capture on the message
// thread while it holds the instance registry lock. (This binary replaces malloc and
// pthread_mutex_lock for counting: support/AudioThreadProbe.)
#include "velidor/support/VelidorTestSupport.h"
#include "support/AlignmentRig.h"
#include "support/AudioThreadProbe.h"
#include "support/StateChunk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/mman.h>
#include <thread>

using namespace VelidorParam;
using namespace tatest;
using ta_test::ScopedCounting;

namespace
{
void putInGroup (VelidorProcessor& p, int group)
{
    p.setParameterValue (MyGroupID, ta::encodeParamChoice (group), false);
}

juce::AudioPlayHead::FrameRate framesPerSecond (int fps)
{
    return juce::AudioPlayHead::FrameRate().withBaseRate (fps);
}

std::string describe (const ta_test::ThreadCounts& c)
{
    return "locks " + std::to_string (c.locks) + ", waits " + std::to_string (c.waits)
         + ", allocations " + std::to_string (c.allocations) + " (" + std::to_string (c.allocatedBytes)
         + " bytes), minor faults " + std::to_string (c.minorFaults) + ", major faults "
         + std::to_string (c.majorFaults);
}

/** A host whose audio thread runs free of real time: it asks for a timer tick every 50 ms of
    audio and waits (outside what it counts) until the message thread has run it, so the
    alignment advances in audio time. While the worker calculates, each tick leaves the
    processors a millisecond, so that audio time does not race ahead of the calculation. */
struct Lockstep
{
    std::mutex lock;
    std::condition_variable wake;
    int requested = 0, done = 0;
    bool finished = false;

    void requestAndWait()
    {
        std::unique_lock<std::mutex> l (lock);
        const int n = ++requested;
        wake.notify_all();
        wake.wait (l, [&] { return done >= n; });
    }

    void finish()
    {
        const std::lock_guard<std::mutex> l (lock);
        finished = true;
        wake.notify_all();
    }

    /** Message thread: runs `tick` for every request until the audio thread has finished. */
    template <typename Tick>
    void serve (Tick&& tick)
    {
        std::unique_lock<std::mutex> l (lock);
        for (;;)
        {
            wake.wait (l, [&] { return finished || requested > done; });
            if (finished)
                return;
            const int n = requested;
            l.unlock();
            tick();
            if (VelidorProcessor::coordinator().isCalculating())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            l.lock();
            done = n;
            wake.notify_all();
        }
    }
};
} // namespace

//==============================================================================
// The probe itself: each thing it must see is seen (a broken replacement would count nothing
// and let every test below pass).
TEST (AudioThreadProbe, CountsLocksWaitsAllocationsAndPageFaults)
{
    std::mutex mutex;
    juce::CriticalSection section;
    constexpr size_t pages = 16, pageBytes = 4096;
    auto* fresh = static_cast<volatile char*> (::mmap (nullptr, pages * pageBytes, PROT_READ | PROT_WRITE,
                                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE ((void*) fresh, MAP_FAILED);

    struct Case
    {
        const char* what;
        std::function<void()> work;
        int64_t ta_test::ThreadCounts::* counter;
        int64_t atLeast;
        bool counted;
    };

    const Case cases[] = {
        { "malloc",               [] { void* volatile p = std::malloc (100); std::free (p); }, &ta_test::ThreadCounts::allocations, 1, true },
        { "operator new",         [] { int* volatile p = new int[4]; delete[] p; },           &ta_test::ThreadCounts::allocations, 1, true },
        { "juce::HeapBlock",      [] { juce::HeapBlock<float> b (1000); ((volatile float*) b.get())[0] = 1.0f; },&ta_test::ThreadCounts::allocations, 1, true },
        { "std::mutex",           [&] { mutex.lock(); mutex.unlock(); },                    &ta_test::ThreadCounts::locks, 1, ta_test::locksCounted() },
        { "juce::CriticalSection", [&] { const juce::ScopedLock sl (section); },            &ta_test::ThreadCounts::locks, 1, ta_test::locksCounted() },
        { "yield",                [] { std::this_thread::yield(); },                        &ta_test::ThreadCounts::waits, 1, ta_test::locksCounted() },
        { "first write to pages", [&] { for (size_t i = 0; i < pages; ++i) fresh[i * pageBytes] = 1; },
                                  &ta_test::ThreadCounts::minorFaults, (int64_t) pages, ta_test::faultsMeaningful() },
    };

    for (const auto& c : cases)
    {
        if (! c.counted)
            continue;
        const auto before = ta_test::threadCounts();
        {
            const ScopedCounting counting;
            c.work();
        }
        EXPECT_GE (ta_test::threadCounts().*c.counter - before.*c.counter, c.atLeast) << c.what;
    }

    // Nothing is counted outside a ScopedCounting.
    const auto before = ta_test::threadCounts();
    void* volatile p = std::malloc (100);
    std::free (p);
    mutex.lock();
    mutex.unlock();
    EXPECT_EQ (ta_test::threadCounts().allocations, before.allocations);
    EXPECT_EQ (ta_test::threadCounts().locks, before.locks);

    ::munmap ((void*) fresh, pages * pageBytes);
}

//==============================================================================
// Two fresh instances (a mono reference and a stereo track that hears the source 120 samples
// later, its right channel inverted) play at least 30 seconds of 128-sample blocks at 48 kHz on
// an audio thread of their own: longer than the delay lines' 20 seconds of history, so every
// page of them is written. On that thread the host automates delay, polarity and bypass through the
// parameter objects, the transport's frame rate changes (written back through the central
// setter, its undo record handed over), the group captures five seconds, and the results of
// the alignment crossfade in. Everything is counted from the first block on.
TEST (AudioThread, PlaybackAutomationCaptureAndCrossfadesTakeNoLockAllocationOrPageFault)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int blocksPerTick = 19;                 // about 50 ms
    constexpr int minBlocks = (int) (30 * rate / blockSize);
    constexpr int alignAtBlock = 600;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (180);

    AlignmentRig rig (rate, blockSize);
    rig.head.hasFrameRate = true;
    rig.head.frameRate = framesPerSecond (25);
    auto& reference = rig.add ({ { 0 } });
    auto& track = rig.add ({ { 120 }, { 120, -1.0f } });
    putInGroup (reference, 0);
    putInGroup (track, 0);
    rig.tick();

    std::atomic<bool> alignRequested { false };
    Lockstep lockstep;
    ta_test::ThreadCounts audioCounts;
    int firstFaultBlock = -1, firstLockBlock = -1, firstAllocationBlock = -1;

    std::thread audio ([&]
    {
        ta_test::warmThreadStack();

        // The host's buffers, made and touched before playback.
        juce::AudioBuffer<float> monoBlock (1, blockSize), stereoBlock (2, blockSize);
        monoBlock.clear();
        stereoBlock.clear();
        juce::MidiBuffer midi;
        auto* delayR = track.getHostParameterObject (DelayAmountR);
        auto* polarityL = reference.getHostParameterObject (PolarityL);
        auto* bypassL = track.getHostParameterObject (BypassL);
        auto* bypass = reference.getHostParameterObject (Bypass);

        ta_test::resetThreadCounts();

        auto counted = [&] (int block, auto&& work)
        {
            const auto before = ta_test::threadCounts();
            {
                const ScopedCounting counting;
                work();
            }
            const auto after = ta_test::threadCounts();
            if (firstFaultBlock < 0 && after.minorFaults + after.majorFaults > before.minorFaults + before.majorFaults)
                firstFaultBlock = block;
            if (firstLockBlock < 0 && after.locks + after.waits > before.locks + before.waits)
                firstLockBlock = block;
            if (firstAllocationBlock < 0 && after.allocations > before.allocations)
                firstAllocationBlock = block;
        };

        // The results arrive whenever the worker is done (audio runs faster than real time);
        // the first blocks after them crossfade, and a request during a crossfade waits.
        int resultsBlock = -1;
        auto crossfadeDone = [&] { return reference.getChannelStage().getDelayLine (0).getCurrentDelay() == 120
                                          && ! reference.getChannelStage().getDelayLine (0).isCrossfading(); };

        for (int b = 0; ! (b >= minBlocks && resultsBlock >= 0 && b > resultsBlock + 200 && crossfadeDone()); ++b)
        {
            if (b % 1024 == 0 && std::chrono::steady_clock::now() > giveUp)
                break;   // the checks below report what is missing

            if (resultsBlock < 0 && reference.getParamRecord (DelayAmountL).value.load() != 0.0f)
                resultsBlock = b;

            const auto position = rig.head.samplePosition.load();
            rig.fill (0, monoBlock, position);
            rig.fill (1, stereoBlock, position);

            // Host automation on the audio thread, between blocks, as hosts deliver it.
            switch (b)
            {
                case 100:  counted (b, [&] { delayR->setValue (50.0f / 240000.0f); polarityL->setValue (1.0f); }); break;
                case 200:  counted (b, [&] { bypassL->setValue (1.0f); bypass->setValue (1.0f); }); break;
                case 300:  counted (b, [&] { bypassL->setValue (0.0f); bypass->setValue (0.0f); polarityL->setValue (0.0f); }); break;
                case 400:  counted (b, [&] { delayR->setValue (0.0f); }); break;
                default: break;
            }

            if (resultsBlock >= 0 && b == resultsBlock + 5)
                counted (b, [&] { delayR->setValue (700.0f / 240000.0f); });
            if (resultsBlock >= 0 && b == resultsBlock + 15)
                counted (b, [&] { delayR->setValue (0.0f); });   // during that crossfade

            // The host's frame rate changes now and then: the write-back on this thread.
            if (b % 1000 == 500)
                rig.head.frameRate = framesPerSecond (rig.head.frameRate.getBaseRate() == 25 ? 30 : 25);

            counted (b, [&]
            {
                reference.processBlock (monoBlock, midi);
                track.processBlock (stereoBlock, midi);
            });

            rig.head.advance (blockSize);

            if (b == alignAtBlock)
                alignRequested = true;
            if (b % blocksPerTick == blocksPerTick - 1)
                lockstep.requestAndWait();
        }

        audioCounts = ta_test::threadCounts();
        lockstep.finish();
    });

    bool alignPressed = false;
    lockstep.serve ([&]
    {
        if (alignRequested && ! alignPressed)
        {
            alignPressed = true;
            reference.setParameterValue (CalculateAlignment, 1.0f, false);
        }
        rig.tick();
    });
    audio.join();

    // The alignment ran: the track heard the source 120 samples late, so the reference was
    // delayed by 120 samples and the inverted right channel was found inverted.
    EXPECT_EQ (rig.delayOf (0, 0), 120);
    EXPECT_EQ (rig.delayOf (1, 0), 0);
    EXPECT_TRUE (rig.invertedOf (1, 1));
    EXPECT_EQ (reference.getChannelStage().getDelayLine (0).getCurrentDelay(), 120);

    SCOPED_TRACE (describe (audioCounts));
    if (ta_test::locksCounted())
    {
        EXPECT_EQ (audioCounts.locks, 0) << "first at block " << firstLockBlock;
        EXPECT_EQ (audioCounts.waits, 0) << "first at block " << firstLockBlock;
    }
    EXPECT_EQ (audioCounts.allocations, 0) << "first at block " << firstAllocationBlock;
    if (ta_test::faultsMeaningful())
    {
        EXPECT_EQ (audioCounts.minorFaults + audioCounts.majorFaults, 0) << "first at block " << firstFaultBlock;
    }
}

//==============================================================================
// The message thread hands the captures to the worker by pointer: the tick that starts the
// calculation of eight five-second captures allocates (and so copies) no capture, and no tick
// of the alignment comes near the size of one capture. (Before, that tick copied every capture
// and the reference, padded, under the instance registry lock.)
TEST (AudioThread, TheTicksOfAnAlignmentCopyNoCaptureOnTheMessageThread)
{
    constexpr double rate = 48000.0;
    constexpr int numTracks = 8;
    AlignmentRig rig (rate, 512);
    for (int i = 0; i < numTracks; ++i)
        putInGroup (rig.add ({ { i * 11 } }), 0);
    rig.tick();

    const int64_t captureBytes = (int64_t) rate * 5 * (int64_t) sizeof (float);
    int64_t largestTick = 0, ticks = 0;
    bool calculationStarted = false;

    auto countedTick = [&]
    {
        const auto before = ta_test::threadCounts();
        {
            const ScopedCounting counting;
            rig.tick();
        }
        largestTick = std::max (largestTick, ta_test::threadCounts().allocatedBytes - before.allocatedBytes);
        ++ticks;
        calculationStarted = calculationStarted || rig[0].getCalculating() != 0;
    };

    rig[0].setParameterValue (CalculateAlignment, 1.0f, false);
    const int blocksPerTick = (int) (rate * 0.05) / rig.blockSize;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (180);
    while (! (calculationStarted && rig.allSettled()) && std::chrono::steady_clock::now() < giveUp)
    {
        for (int b = 0; b < blocksPerTick; ++b)
            for (size_t i = 0; i < rig.processors.size(); ++i)
            {
                juce::AudioBuffer<float> block (1, rig.blockSize);
                rig.fill (i, block, rig.head.samplePosition);
                juce::MidiBuffer midi;
                rig[i].processBlock (block, midi);
            }
        rig.head.advance (blocksPerTick * rig.blockSize);
        countedTick();
        if (VelidorProcessor::coordinator().isCalculating())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));   // the worker's turn
    }

    ASSERT_TRUE (calculationStarted);
    ASSERT_TRUE (rig.allSettled());
    for (int i = 0; i < numTracks; ++i)
        EXPECT_EQ (rig.delayOf ((size_t) i, 0), 77 - 11 * i) << i;

    // The results tick makes undo records and texts: a few kilobytes, where one capture alone
    // is almost a megabyte.
    EXPECT_LT (largestTick, captureBytes / 16) << "over " << ticks << " ticks";
}

//==============================================================================
// A host may change the program on its audio thread (VST2's effSetProgram, a validator while it
// processes). There the call takes no lock and allocates nothing, and the host reads the new
// program at once; the message thread loads it soon after (its values, the delay and polarity
// they set, the program the state saves). Host automation while the load runs is held for its
// end, also without a lock or an allocation, and set after the program's values.
TEST (AudioThread, AProgramChangeOnTheAudioThreadTakesNoLockAndIsLoadedOnTheMessageThread)
{
    auto p = makeProcessor (2, 48000.0, 128);
    ASSERT_NE (p, nullptr);
    const float delay37 = 37.0f / 240000.0f, delay21 = 21.0f / 240000.0f;

    // Program 3 gets a delay and a polarity of its own; program 0 stays at the defaults.
    p->setCurrentProgram (3);
    p->setParameterValue (DelayAmountR, delay37, false);
    p->setParameterValue (PolarityL, 1.0f, false);
    p->setCurrentProgram (0);
    ASSERT_EQ (p->getParamRecord (DelayAmountR).value.load(), 0.0f);

    // 1: the audio thread asked for program 3; 2: the message thread's load of it runs (and
    // waits in its first report to the host); 3: the audio thread has automated meanwhile.
    std::atomic<int> step { 0 };
    struct LoadWatch : juce::AudioProcessorListener
    {
        explicit LoadWatch (std::atomic<int>& s) : step (s) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            int expected = 1;
            if (! step.compare_exchange_strong (expected, 2))
                return;
            for (int waited = 0; waited < 5000 && step.load() < 3; ++waited)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::atomic<int>& step;
    } watch (step);
    p->addListener (&watch);

    ta_test::ThreadCounts counts;
    int reportedThere = -1;
    std::thread audio ([&]
    {
        ta_test::warmThreadStack();
        juce::AudioBuffer<float> block (2, 128);
        block.clear();
        juce::MidiBuffer midi;
        auto* delayL = p->getHostParameterObject (DelayAmountL);
        p->processBlock (block, midi);   // the audio thread from here on

        ta_test::resetThreadCounts();
        {
            const ScopedCounting counting;
            p->setCurrentProgram (3);
            reportedThere = p->getCurrentProgram();
        }
        step = 1;
        for (int waited = 0; waited < 5000 && step.load() < 2; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        {
            const ScopedCounting counting;
            delayL->setValue (delay21);
        }
        step = 3;
        counts = ta_test::threadCounts();
    });

    while (step.load() < 1)
        std::this_thread::yield();
    EXPECT_EQ (p->getCurrentProgram(), 3);

    // The processor's own timer on the message thread loads it (its tick, run here).
    p->timerCallback();
    audio.join();
    p->removeListener (&watch);

    SCOPED_TRACE (describe (counts));
    EXPECT_EQ (step.load(), 3) << "the load did not wait for the automation";
    if (ta_test::locksCounted())
    {
        EXPECT_EQ (counts.locks, 0);
        EXPECT_EQ (counts.waits, 0);
    }
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (reportedThere, 3);

    EXPECT_EQ (p->getParamRecord (DelayAmountR).value.load(), delay37);
    EXPECT_EQ (p->getChannelStage().getDelayLine (1).getPendingDelay(), 37);
    EXPECT_EQ (p->getParamRecord (PolarityL).value.load(), 1.0f);
    EXPECT_EQ (p->getParamRecord (DelayAmountL).value.load(), delay21) << "the automation comes after the program's values";
    EXPECT_EQ (p->getChannelStage().getDelayLine (0).getPendingDelay(), 21);
    EXPECT_EQ (p->getCurrentProgram(), 3);
    EXPECT_TRUE (settingsTextOf (saveState (*p)).contains ("CURRENTPRESET=\"3\""));
}
