// Correlation speed on the captures of a real alignment: the direct sums at every lag (the
// exact method) beside the screened method, for full five-second captures, with a check that
// both give the same answers and recover the planted delays.
//
//   bench_correlation [--threads N] [--kernel scalar|sse2|avx2|avx512] [--repeat R] [--quick]
//
// --quick runs the first scenario only. Times are wall-clock seconds from the first channel's
// start to the last channel's answer; the screened method is timed R times (best and median
// shown), the exact one once. The load average of the machine is printed before and after.

#include "velidor/alignment/CorrelationEngine.h"
#include "velidor/alignment/CorrelationThreadPool.h"
#include "velidor/alignment/DelayCalculation.h"

#include "BenchLoadAverage.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#if defined (__linux__)
 #include <sched.h>
 #include <sys/resource.h>
#endif

namespace
{
    using bench::loadAverage;
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    // A scenario has numInstances × channelsPerInstance channels. For example, 16 stereo instances
    // give 32 channels.
    struct Scenario
    {
        const char* name;
        double sampleRate;
        int numInstances;
        int channelsPerInstance;
    };

    struct Channel
    {
        std::vector<float> samples;   // N captured samples, then W zeros
        // trueLag is the planted delay d, which is the lag the search should return. The reference
        // channel has 0.
        int trueLag = 0;
        // The planted polarity. It is checked against the sign of the exact method's best value
        // and against the worker's invertPolarity.
        bool inverted = false;
    };

    // A room-like capture: one coloured noise source heard by every channel with its own delay,
    // gain, polarity and a little noise of its own. The first channel is the reference.
    std::vector<Channel> makeChannels (const Scenario& sc, int N, int W, unsigned seed)
    {
        // The generator is seeded, so a given scenario and seed always produce the same channels,
        // delays and polarities.
        std::mt19937 rng (seed);
        std::normal_distribution<float> gauss (0.0f, 1.0f);
        std::uniform_int_distribution<int> delayDist (-1500, 1500);
        // Delays range from -1500 to 1500, so with a 2000-sample margin the index i + margin + d
        // runs from 500 up to N + 3499. That stays inside the source of length N + 4000.
        const int margin = 2000;

        std::vector<float> source ((size_t) N + 2 * margin);
        float lp = 0.0f;

        for (auto& s : source)
        {
            // A one-pole low-pass over white Gaussian noise gives the source its colour. It is
            // then scaled by 0.3.
            lp = 0.7f * lp + 0.3f * gauss (rng);
            s = 0.3f * lp;
        }

        std::vector<Channel> channels ((size_t) (sc.numInstances * sc.channelsPerInstance));
        bool first = true;

        for (auto& ch : channels)
        {
            // The first channel takes no random draws for delay, polarity or gain: the
            // conditionals skip rng there. It still draws Gaussian noise in the fill loop,
            // multiplied by zero.
            const int d = first ? 0 : delayDist (rng);
            const bool inv = first ? false : (rng() & 1) != 0;
            // Non-reference gains are 0.5 + 0.5 × (0..99)/100, which is 0.5 to 0.995. The gain is
            // negated when the channel is inverted.
            const float gain = (inv ? -1.0f : 1.0f) * (first ? 1.0f : 0.5f + 0.5f * (float) (rng() % 100) / 100.0f);
            const float noise = first ? 0.0f : 0.05f;
            first = false;

            // channel[i] = source[i + margin + d]: the channel hears the source d samples before
            // the reference (lag +d).
            ch.samples.assign ((size_t) (N + W), 0.0f);

            for (int i = 0; i < N; ++i)
                ch.samples[(size_t) i] = gain * source[(size_t) (i + margin + d)] + noise * gauss (rng);

            ch.trueLag = d;
            ch.inverted = inv;
        }

        return channels;
    }

    struct Run
    {
        double seconds = 0.0;
        double cpuSeconds = 0.0;
        std::vector<CorrelationOutcome> outcomes;
    };

    // Each channel, including the reference itself, is correlated in turn against the first
    // channel over N + W samples with window W. getrusage for the whole process counts the CPU
    // time of every thread the engine uses. CPU time divided by wall time therefore reads as the
    // number of cores kept busy.
    Run correlateAll (const CorrelationEngine& engine, const std::vector<Channel>& channels, int N, int W)
    {
        Run run;
        const float* y = channels.front().samples.data();
        rusage before {}, after {};
        getrusage (RUSAGE_SELF, &before);
        const auto start = Clock::now();

        for (const auto& ch : channels)
        {
            CorrelationOutcome o;
            engine.findBestLag (ch.samples.data(), y, N + W, W, o);
            run.outcomes.push_back (o);
        }

        run.seconds = secondsSince (start);
        getrusage (RUSAGE_SELF, &after);
        // User and system times are each seconds plus microseconds, summed into one figure.
        auto cpu = [] (const rusage& r) { return (double) r.ru_utime.tv_sec + 1e-6 * (double) r.ru_utime.tv_usec
                                                 + (double) r.ru_stime.tv_sec + 1e-6 * (double) r.ru_stime.tv_usec; };
        run.cpuSeconds = cpu (after) - cpu (before);
        return run;
    }

    /** The worker as the product runs it: jobs in, results out. */
    double runDelayCalculation (const Scenario& sc, const std::vector<Channel>& channels, int N, int threads,
                                CorrelationKernel kernel, int& wrong)
    {
        // The worker is configured before any job is added: thread count, kernel, group 0 marked
        // ready, and a window length derived from N by the same rule the engine runs use.
        DelayCalculation calc;
        calc.setNumCorrelationThreads (threads);
        calc.setCorrelationKernel (kernel);
        calc.setGroupReady (0, true);
        calc.setWindowLength (DelayCalculation::windowLengthFor (N));

        // The channels are regrouped into one buffer per instance. Only the first N samples are
        // copied; the zero tail the engine runs get is left out.
        std::vector<juce::AudioBuffer<float>> captures;

        for (int i = 0; i < sc.numInstances; ++i)
        {
            juce::AudioBuffer<float> b (sc.channelsPerInstance, N);
            for (int c = 0; c < sc.channelsPerInstance; ++c)
                b.copyFrom (c, 0, channels[(size_t) (i * sc.channelsPerInstance + c)].samples.data(), N);
            captures.push_back (std::move (b));
        }

        // The reference is channel 0 of the first capture, samples 0 to N.
        calc.setReference (captures.front(), 0, N);

        for (auto& cap : captures)
            calc.addJob (0, cap, N, nullptr);

        const auto start = Clock::now();
        calc.startCalculation();

        // The loop polls every millisecond, so the worker's time includes up to about 1 ms of
        // waiting.
        while (calc.isCalculating())
            juce::Thread::sleep (1);

        const double seconds = secondsSince (start);
        const auto results = calc.takeResults();
        wrong = 0;

        // Results are matched to channels by index. A result counts as wrong if its lag or
        // polarity differs from the planted one, or if it was not found.
        for (int r = 0; r < results.size(); ++r)
            if (results[r].lag != channels[(size_t) r].trueLag || results[r].invertPolarity != channels[(size_t) r].inverted
                 || ! results[r].found)
                ++wrong;

        // Missing results count as wrong. For example, 32 channels with 30 results add 2.
        wrong += (int) channels.size() - results.size();
        return seconds;
    }
}

int main (int argc, char** argv)
{
    int threads = 0, repeat = 5;
    bool quick = false;
    CorrelationKernel kernel = CorrelationKernel::automatic;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--threads" && i + 1 < argc)
            threads = std::atoi (argv[++i]);
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--quick")
            quick = true;
        else if (arg == "--kernel" && i + 1 < argc)
        {
            const std::string k = argv[++i];
            // Any kernel name not listed falls back to automatic without a message.
            kernel = k == "scalar" ? CorrelationKernel::scalar
                   : k == "sse2"   ? CorrelationKernel::sse2
                   : k == "avx2"   ? CorrelationKernel::avx2
                   : k == "avx512" ? CorrelationKernel::avx512
                                   : CorrelationKernel::automatic;
        }
        else
        {
            // Any other argument, or a flag given without its value, prints usage and exits with
            // status 2.
            std::printf ("usage: %s [--threads N] [--kernel scalar|sse2|avx2|avx512] [--repeat R] [--quick]\n", argv[0]);
            return 2;
        }
    }

    // The two engines differ only in method. They share the thread count and kernel, so the
    // comparison isolates the method.
    CorrelationEngine exact (threads), screened (threads);
    exact.setKernel (kernel);
    screened.setKernel (kernel);
    exact.setMethod (CorrelationMethod::exact);
    screened.setMethod (CorrelationMethod::screened);

    // automatic is resolved to the kernel the processor supports best, so the report names the
    // kernel actually in use.
    const auto usedKernel = exact.getKernel() == CorrelationKernel::automatic ? CorrelationEngine::bestSupportedKernel()
                                                                              : exact.getKernel();
    auto& pool = CorrelationThreadPool::getInstance();
    const auto tids = pool.getWorkerThreadIds();

    std::printf ("correlation benchmark: %d processor(s) available, %d correlation worker(s)",
                 CorrelationEngine::getAvailableProcessorCount(), pool.getNumWorkers());
   #if defined (__linux__)
    // Only the first worker's scheduling policy and nice value are shown.
    if (! tids.empty())
        std::printf (" (policy %s, nice %d)", sched_getscheduler (tids.front()) == SCHED_BATCH ? "SCHED_BATCH" : "other",
                     getpriority (PRIO_PROCESS, (id_t) tids.front()));
   #endif
    std::printf (", %d used per computation, kernel %s\n", exact.getNumThreads(), CorrelationEngine::getKernelName (usedKernel));
    std::printf ("load average before: %s\n", loadAverage().c_str());

    const Scenario scenarios[] = {
        { "8 mono tracks, 48 kHz, N = 240000, W = 3072", 48000.0, 8, 1 },
        { "32 mono tracks, 48 kHz, N = 240000, W = 3072", 48000.0, 32, 1 },
        { "16 stereo tracks, 96 kHz, N = 480000, W = 3072", 96000.0, 16, 2 },
    };

    bool allAgree = true;

    for (const auto& sc : scenarios)
    {
        // The cast binds to sampleRate before the multiplication, so N is five seconds of samples:
        // 240000 at 48 kHz and 480000 at 96 kHz.
        const int N = (int) sc.sampleRate * 5;
        const int W = DelayCalculation::windowLengthFor (N);
        // The seed depends on the instance count: 1242, 1266 and 1250 for the three scenarios.
        const auto channels = makeChannels (sc, N, W, 1234u + (unsigned) sc.numInstances);

        // The exact method runs once. The screened method runs repeat times, and s keeps only the
        // last run, whose outcomes and core figure are used below.
        const Run e = correlateAll (exact, channels, N, W);
        std::vector<double> times, cpuTimes;
        Run s;

        for (int r = 0; r < repeat; ++r)
        {
            s = correlateAll (screened, channels, N, W);
            times.push_back (s.seconds);
            cpuTimes.push_back (s.cpuSeconds);
        }

        // After sorting, front() is the best time and index size/2 is the median. With repeat 5,
        // that is index 2; with an even count, it is the upper middle.
        std::sort (times.begin(), times.end());
        std::sort (cpuTimes.begin(), cpuTimes.end());
        // The CPU times are sorted on their own, so the median CPU time can come from a different
        // run than the median wall time.
        const double cpuMedian = cpuTimes[cpuTimes.size() / 2];
        const double perChannelExact = e.cpuSeconds / (double) channels.size();
        const double perChannelScreened = cpuMedian / (double) channels.size();
        const double best = times.front(), median = times[times.size() / 2];

        int wrongShipped = 0;
        const double shipped = runDelayCalculation (sc, channels, N, threads, kernel, wrongShipped);

        long long exactLags = 0, lags = 0;
        int fallbacks = 0, mismatches = 0, wrong = 0;

        for (size_t i = 0; i < channels.size(); ++i)
        {
            const auto& so = s.outcomes[i];
            const auto& eo = e.outcomes[i];
            exactLags += so.exactLags;
            lags += so.numLags;
            // A channel counts as a fallback when its outcome is not marked screened.
            fallbacks += so.screened ? 0 : 1;

            // best is compared by its bytes, so any difference in the last bit, or even in the
            // sign of a zero, counts as a mismatch.
            if (so.lag != eo.lag || std::memcmp (&so.best, &eo.best, sizeof (double)) != 0)
                ++mismatches;

            // Recovery of the planted values is judged on the exact method. Polarity is read from
            // the sign of the best value.
            if (eo.lag != channels[i].trueLag || (eo.best < 0.0) != channels[i].inverted)
                ++wrong;
        }

        std::printf ("\n%s (%d channels)\n", sc.name, (int) channels.size());
        std::printf ("  exact (direct sums at every lag):  %8.3f s   (%.1f cores busy on average)\n",
                     e.seconds, e.cpuSeconds / e.seconds);
        std::printf ("  screened:                          %8.3f s best, %.3f s median of %d   (%.1f cores busy on average)\n",
                     best, median, repeat, s.cpuSeconds / s.seconds);
        std::printf ("  screened, through the worker:      %8.3f s\n", shipped);
        std::printf ("  speed-up:                          %8.1f x (best), %.1f x (median)\n", e.seconds / best, e.seconds / median);
        std::printf ("  CPU time per channel:              %8.2f ms exact, %.2f ms screened (median): %.1f x less work;\n"
                     "                                     on %d idle workers the screened run would take about %.0f ms\n",
                     1e3 * perChannelExact, 1e3 * perChannelScreened, perChannelExact / perChannelScreened,
                     screened.getNumThreads(), 1e3 * cpuMedian / (double) screened.getNumThreads());
        std::printf ("  lags summed directly after screening: %lld of %lld (%.4f %%), %.1f per channel; "
                     "channels summed at every lag: %d\n",
                     exactLags, lags, 100.0 * (double) exactLags / (double) std::max (1LL, lags),
                     (double) exactLags / (double) channels.size(), fallbacks);
        std::printf ("  same lag and best value (bit for bit) as the exact method: %s (%d of %d channels differ)\n",
                     mismatches == 0 ? "yes" : "NO", mismatches, (int) channels.size());
        std::printf ("  planted delays and polarities recovered: %d of %d (through the worker: %d of %d)\n",
                     (int) channels.size() - wrong, (int) channels.size(),
                     (int) channels.size() - wrongShipped, (int) channels.size());

        // The exit status is 1 if any scenario run so far had a mismatch or missed a planted
        // value, either directly or through the worker.
        allAgree = allAgree && mismatches == 0 && wrong == 0 && wrongShipped == 0;

        if (quick)
            break;
    }

    std::printf ("\nload average after: %s\n", loadAverage().c_str());
    return allAgree ? 0 : 1;
}
