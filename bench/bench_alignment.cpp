// The alignment as a host runs it, through the product's own processors: for 8 and 32 mono
// tracks at 48 kHz and 16 stereo tracks at 96 kHz, with the exact and the screened correlation,
//  - the time from the end of the capture to the results applied,
//  - the longest timer tick of the alignment (goal: 5 ms at most) and the longest wait of
//    another thread for the instance registry lock meanwhile (a probe takes it every 1 ms),
//  - the worst callback of a 128-sample audio stream on a normal-priority thread, paced in real
//    time, that processes every track while the calculation runs (goal: none over budget).
// First, the block cost of a fresh instance in its first 20 seconds against later, and of the
// channel stage on denormal input with and without the block frame's flush to zero.
//
//   bench_alignment [--quick] [--tick-ms N]
//
// --quick runs the first scenario only. --tick-ms sets the interval of the timer ticks while
// the calculation runs (default 10; the product's timer ticks every 50 ms, which adds up to
// 50 ms to the time to results). The load average is printed before and after.

#include "velidor/VelidorProcessor.h"
#include "velidor/alignment/CorrelationThreadPool.h"

#include "BenchLoadAverage.h"
#include "BenchNoise.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace
{
using bench::loadAverage;
using bench::noiseAt;
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** A playing transport whose position the callers advance. */
struct Head : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position.load());
        info.setTimeInSeconds ((double) position.load() / rate);
        return info;
    }

    std::atomic<juce::int64> position { 0 };
    double rate = 48000.0;
};

struct Deleter { void operator() (VelidorProcessor* p) const { delete p; } };
using Instance = std::unique_ptr<VelidorProcessor, Deleter>;

Instance makeInstance (int channels, double rate, int blockSize, Head& head)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    Instance p (dynamic_cast<VelidorProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->stopTimer();   // this program's main thread runs the ticks itself

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p->setBusesLayout (layout);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    p->setPlayHead (&head);
    return p;
}

struct Scenario
{
    const char* name;
    double rate;
    int tracks;
    int channels;
};

struct Track
{
    int offset;              // samples after the source
    bool rightInverted;
};

/** A source of coloured noise long enough for the capture and the stream, with a margin. */
std::vector<float> makeSource (size_t length)
{
    std::vector<float> s (length);
    float lp = 0.0f;
    for (size_t i = 0; i < length; ++i)
    {
        lp = 0.7f * lp + 0.3f * noiseAt ((juce::int64) i, 7);
        s[i] = lp;
    }
    return s;
}

struct Stats
{
    double captureEndToResultsMs = 0, longestTickMs = 0, longestFirstTickMs = 0, longestLockWaitMs = 0;
    double worstCallbackMs = 0, callback999Ms = 0, budgetMs = 0;
    int callbacks = 0, overBudget = 0, overBudgetPreempted = 0, ticks = 0;
    long callbackFaults = 0;
    bool answersRight = true;
};

Stats runScenario (const Scenario& sc, CorrelationMethod method, int tickMs)
{
    constexpr int streamBlock = 128;
    const int captureBlock = 512;
    const int fiveSeconds = (int) sc.rate * 5;
    const size_t margin = 4096;
    const auto source = makeSource ((size_t) fiveSeconds * 4 + 2 * margin);

    Head head;
    head.rate = sc.rate;
    std::vector<Instance> instances;
    std::vector<Track> tracks;
    for (int i = 0; i < sc.tracks; ++i)
    {
        instances.push_back (makeInstance (sc.channels, sc.rate, streamBlock, head));
        instances.back()->setParameterValue (VelidorParam::MyGroupID, 0.0f, false);
        tracks.push_back ({ (i * 37) % 400, i % 3 == 1 });
    }
    VelidorProcessor::coordinator().setCorrelationMethod (method);

    auto fill = [&] (int track, juce::AudioBuffer<float>& b, juce::int64 position)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            const float sign = (c == 1 && tracks[(size_t) track].rightInverted) ? -1.0f : 1.0f;
            const auto start = (size_t) (position % (juce::int64) (source.size() - 2 * margin)) + margin
                               - (size_t) tracks[(size_t) track].offset;
            auto* d = b.getWritePointer (c);
            for (int i = 0; i < b.getNumSamples(); ++i)
                d[i] = sign * source[start + (size_t) i];
        }
    };

    Stats stats;
    std::vector<double> tickTimes;
    auto tick = [&]
    {
        const auto t0 = Clock::now();
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const auto ti = Clock::now();
            instances[i]->timerCallback();
            if (i == 0)
                stats.longestFirstTickMs = std::max (stats.longestFirstTickMs, msSince (ti));
        }
        stats.longestTickMs = std::max (stats.longestTickMs, msSince (t0));
        ++stats.ticks;
    };

    // Another thread (an editor, a new instance, prepareToPlay) takes the registry lock every
    // millisecond: its longest wait.
    std::atomic<bool> probing { true };
    std::atomic<double> longestWait { 0.0 };
    std::thread prober ([&]
    {
        while (probing.load())
        {
            const auto t0 = Clock::now();
            {
                const juce::ScopedLock sl (VelidorProcessor::getInstanceRegistryLock());
            }
            longestWait = std::max (longestWait.load(), msSince (t0));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // Capture: Align, then blocks as fast as they go (ticks every 50 ms of audio).
    instances[0]->setParameterValue (VelidorParam::CalculateAlignment, 1.0f, false);
    tick();
    {
        juce::AudioBuffer<float> block (sc.channels, captureBlock);
        juce::MidiBuffer midi;
        int sinceTick = 0;
        while (instances[0]->getCapturedSamples() < fiveSeconds)
        {
            const auto position = head.position.load();
            for (int i = 0; i < sc.tracks; ++i)
            {
                fill (i, block, position);
                instances[(size_t) i]->processBlock (block, midi);
            }
            head.position += captureBlock;
            if ((sinceTick += captureBlock) >= (int) (sc.rate * 0.05))
            {
                sinceTick = 0;
                tick();
            }
        }
    }

    // The audio stream: real-time paced 128-sample callbacks on a normal-priority thread.
    std::atomic<bool> streaming { true };
    std::vector<double> callbackMs;
    callbackMs.reserve (100000);
    long callbackFaults = 0;
    int overBudgetPreempted = 0;
    stats.budgetMs = streamBlock / sc.rate * 1000.0;
    std::thread stream ([&]
    {
        juce::AudioBuffer<float> block (sc.channels, streamBlock);
        juce::MidiBuffer midi;
        timespec next {};
        clock_gettime (CLOCK_MONOTONIC, &next);
        const long periodNs = (long) (streamBlock / sc.rate * 1.0e9);

        auto usage = []
        {
            rusage u {};
            getrusage (RUSAGE_THREAD, &u);
            return u;
        };

        while (streaming.load())
        {
            const auto u0 = usage();
            const auto t0 = Clock::now();
            const auto position = head.position.load();
            for (int i = 0; i < sc.tracks; ++i)
            {
                fill (i, block, position);
                instances[(size_t) i]->processBlock (block, midi);
            }
            head.position += streamBlock;
            const double ms = msSince (t0);
            const auto u1 = usage();
            callbackMs.push_back (ms);

            // Faults inside the callback are the product's; a callback over budget that was
            // preempted (an involuntary context switch) waited for the processor.
            callbackFaults += (u1.ru_minflt - u0.ru_minflt) + (u1.ru_majflt - u0.ru_majflt);
            if (ms > stats.budgetMs && u1.ru_nivcsw > u0.ru_nivcsw)
                ++overBudgetPreempted;

            next.tv_nsec += periodNs;
            while (next.tv_nsec >= 1000000000L) { next.tv_nsec -= 1000000000L; ++next.tv_sec; }
            clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    });

    // From the end of the capture to the results: ticks every tickMs.
    const auto captureEnd = Clock::now();
    auto settled = [&]
    {
        if (instances[0]->isCalculationStarted() || VelidorProcessor::coordinator().isCalculating())
            return false;
        for (auto& p : instances)
            if (p->getParamRecord (VelidorParam::CalculateAlignment).value != 0.0f || p->isCaptureComplete()
                || p->getCalculating() != 0)
                return false;
        return true;
    };
    do
    {
        tick();
        std::this_thread::sleep_for (std::chrono::milliseconds (tickMs));
    }
    while (! settled() && msSince (captureEnd) < 600000.0);
    stats.captureEndToResultsMs = msSince (captureEnd);

    // A little more audio after the results (the crossfades), then stop.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    streaming = false;
    stream.join();
    probing = false;
    prober.join();
    stats.longestLockWaitMs = longestWait.load();
    stats.callbackFaults = callbackFaults;
    stats.overBudgetPreempted = overBudgetPreempted;

    std::sort (callbackMs.begin(), callbackMs.end());
    stats.callbacks = (int) callbackMs.size();
    if (! callbackMs.empty())
    {
        stats.worstCallbackMs = callbackMs.back();
        stats.callback999Ms = callbackMs[(size_t) ((double) (callbackMs.size() - 1) * 0.999)];
        stats.overBudget = (int) (callbackMs.end() - std::upper_bound (callbackMs.begin(), callbackMs.end(), stats.budgetMs));
    }

    // The latest track gets no delay, every other one the difference of the offsets.
    int latest = 0;
    for (auto& t : tracks)
        latest = std::max (latest, t.offset);
    for (int i = 0; i < sc.tracks; ++i)
    {
        auto& p = *instances[(size_t) i];
        const int expected = latest - tracks[(size_t) i].offset;
        for (int c = 0; c < sc.channels; ++c)
        {
            const int delayIndex = c == 0 ? VelidorParam::DelayAmountL : VelidorParam::DelayAmountR;
            const int polarityIndex = c == 0 ? VelidorParam::PolarityL : VelidorParam::PolarityR;
            const bool inverted = c == 1 && tracks[(size_t) i].rightInverted;
            if (VelidorProcessor::delayValueToSamples (p.getParamRecord (delayIndex).value) != expected
                || (p.getParamRecord (polarityIndex).value != 0.0f) != inverted)
                stats.answersRight = false;
        }
    }
    return stats;
}

/** Average cost of a 128-sample stereo block over `seconds` of audio, in microseconds. */
double averageBlockMicros (VelidorProcessor& p, double rate, double seconds, bool throughFrame, float level)
{
    constexpr int n = 128;
    juce::AudioBuffer<float> block (2, n);
    juce::MidiBuffer midi;
    const int blocks = (int) (seconds * rate / n);
    double total = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, level * noiseAt ((juce::int64) b * n + i, (unsigned) c + 1));
        const auto t0 = Clock::now();
        if (throughFrame)
            p.processBlock (block, midi);
        else
            p.processAudio (block, midi);   // the stage alone, in the caller's floating-point mode
        total += std::chrono::duration<double, std::micro> (Clock::now() - t0).count();
    }
    return total / blocks;
}
} // namespace

int main (int argc, char** argv)
{
    bool quick = false;
    int tickMs = 10;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--tick-ms" && i + 1 < argc)
            tickMs = std::max (1, std::atoi (argv[++i]));
        else
        {
            std::printf ("usage: %s [--quick] [--tick-ms N]\n", argv[0]);
            return 1;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    std::printf ("alignment benchmark: %u processors, %d correlation worker(s) (SCHED_BATCH, nice %d); "
                 "audio stream on a normal-priority thread; ticks every %d ms while calculating\n",
                 std::thread::hardware_concurrency(), CorrelationThreadPool::getInstance().getNumWorkers(),
                 CorrelationThreadPool::workerNiceValue, tickMs);
    std::printf ("load average before: %s\n\n", loadAverage().c_str());

    // A fresh instance, the first of the process (its delay lines are new memory, not memory an
    // earlier instance gave back): they are touched when made, so its first 20 seconds cost
    // what later ones do.
    {
        Head head;
        auto fresh = makeInstance (2, 48000.0, 128, head);
        const double first = averageBlockMicros (*fresh, 48000.0, 20.0, true, 1.0f);
        const double later = averageBlockMicros (*fresh, 48000.0, 20.0, true, 1.0f);
        std::printf ("fresh stereo instance, 128-sample blocks at 48 kHz: %.2f us per block in its first 20 s, %.2f us after\n",
                     first, later);

        // Denormal input: the block frame flushes it; the stage alone, without the flush, does not.
        const float tiny = 1.0e-39f;
        const double normalFrame = averageBlockMicros (*fresh, 48000.0, 5.0, true, 1.0f);
        const double denormalFrame = averageBlockMicros (*fresh, 48000.0, 5.0, true, tiny);
        const double normalStage = averageBlockMicros (*fresh, 48000.0, 5.0, false, 1.0f);
        const double denormalStage = averageBlockMicros (*fresh, 48000.0, 5.0, false, tiny);
        std::printf ("denormal input: %.2f us per block through the frame (normal input %.2f us, %.2f x); "
                     "the stage without the flush %.2f us (normal %.2f us, %.2f x)\n",
                     denormalFrame, normalFrame, denormalFrame / normalFrame,
                     denormalStage, normalStage, denormalStage / normalStage);
    }

    const Scenario scenarios[] = {
        { "8 mono tracks at 48 kHz", 48000.0, 8, 1 },
        { "32 mono tracks at 48 kHz", 48000.0, 32, 1 },
        { "16 stereo tracks at 96 kHz", 96000.0, 16, 2 },
    };

    for (const auto& sc : scenarios)
    {
        std::printf ("\n%s (%d channels)\n", sc.name, sc.tracks * sc.channels);
        for (auto method : { CorrelationMethod::exact, CorrelationMethod::screened })
        {
            const auto s = runScenario (sc, method, tickMs);
            std::printf ("  %-8s capture end to results %8.0f ms | longest tick %6.2f ms (first instance %6.2f ms), "
                         "longest registry-lock wait %6.2f ms | audio: %d callbacks of budget %.3f ms, worst %.3f ms, "
                         "99.9%% %.3f ms, %d over budget (%d of them preempted), %ld page faults | answers %s\n",
                         method == CorrelationMethod::exact ? "exact" : "screened",
                         s.captureEndToResultsMs, s.longestTickMs, s.longestFirstTickMs, s.longestLockWaitMs,
                         s.callbacks, s.budgetMs, s.worstCallbackMs, s.callback999Ms, s.overBudget,
                         s.overBudgetPreempted, s.callbackFaults, s.answersRight ? "right" : "WRONG");
        }
        if (quick)
            break;
    }

    std::printf ("\nload average after: %s\n", loadAverage().c_str());
    return 0;
}
