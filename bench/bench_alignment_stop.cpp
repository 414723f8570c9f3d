// The alignment's stop: how long a running calculation takes to end once it is asked to stop
// (the exit stop of VelidorAlignmentCoordinator asks and waits at most a second), from the
// request to the worker's own end, measured in this process. The largest captures a host
// gives: five seconds at 192 kHz of 32 stereo and of 32 mono tracks (and 48 kHz beside them,
// to show that the time does not grow with the capture), leased to the worker as instances
// hand them over, so that the copies are part of the calculation. The stop is asked at
// several moments: during the copies (spread over their first 20 ms), and in the channel after
// the first, a quarter, half, three quarters and all but one of the channels (spread over that
// channel's time). Each moment five times; the median and the longest.
//
//   bench_alignment_stop [--quick]
//
// --quick runs the 192 kHz stereo case only, three times per moment. The load average is
// printed before and after.

#include "velidor/alignment/CaptureStore.h"
#include "velidor/alignment/CorrelationThreadPool.h"
#include "velidor/alignment/DelayCalculation.h"

#include "BenchLoadAverage.h"
#include "BenchNoise.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using bench::loadAverage;
using bench::noiseAt;
using Clock = std::chrono::steady_clock;

struct Case
{
    const char* name;
    double rate;
    int tracks;
    int channels;   // per track
};

/** The captures of every track: one source, each channel a few samples later than the last. */
std::vector<std::shared_ptr<CaptureStore>> makeCaptures (const Case& c, int samples)
{
    std::vector<std::shared_ptr<CaptureStore>> stores;

    for (int t = 0; t < c.tracks; ++t)
    {
        auto store = std::make_shared<CaptureStore> (c.channels, samples);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const int delay = 7 * (t * c.channels + ch);
            float* d = store->getChannel (ch);
            for (int i = 0; i < samples; ++i)
                d[i] = noiseAt ((long long) i - delay, 1);
        }
        stores.push_back (std::move (store));
    }

    return stores;
}

/** A moment of the calculation: during the copies (channelsDone < 0), or once at least this
    share of its channels is done. */
struct Moment
{
    const char* name;
    double share;          // < 0: during the copies
    bool allButOne = false;
};

const Moment moments[] =
{
    { "during the copies",          -1.0 },
    { "after the first channel",     0.0 },
    { "after a quarter",             0.25 },
    { "after half",                  0.5 },
    { "after three quarters",        0.75 },
    { "after all but one channel",   1.0, true },
};

/** One calculation, asked to stop at the moment and `into` ms later (inside the copies, or
    the next channel): the time from the request to its end (ms), or a negative value when the
    moment was missed (the calculation had gone past it). */
double stopAt (DelayCalculation& calc, const std::vector<std::shared_ptr<CaptureStore>>& stores,
               int samples, const Moment& moment, int totalChannels, double into)
{
    calc.clearJobs();
    calc.setReference (CaptureStore::Lease (stores[0]), 0, samples);
    for (auto& s : stores)
        calc.addJob (0, CaptureStore::Lease (s), samples, nullptr);

    const int target = moment.allButOne ? totalChannels - 1
                                        : std::max (1, (int) (moment.share * totalChannels));
    if (! calc.startCalculation())
        return -2.0;

    if (moment.share >= 0.0)
        while (calc.isCalculating() && calc.getProgress().channelsDone < target)
            std::this_thread::yield();

    const auto until = Clock::now() + std::chrono::duration<double, std::milli> (into);
    while (Clock::now() < until)
        std::this_thread::yield();

    const auto progress = calc.getProgress();
    const auto requested = DelayCalculation::steadyNanoseconds();
    const bool ended = calc.stopCalculation (10000);

    const bool inside = ended && calc.wasStopped()
                        && (moment.share < 0.0 ? ! progress.copied : progress.channelsDone >= target);
    if (! inside)
        return -1.0;

    return (double) (calc.getEndTime() - requested) / 1.0e6;
}

/** The whole calculation, unstopped (ms), and the part of it its copies took. */
double wholeCalculation (DelayCalculation& calc, const std::vector<std::shared_ptr<CaptureStore>>& stores,
                         int samples, double& copiesMs)
{
    calc.clearJobs();
    calc.setReference (CaptureStore::Lease (stores[0]), 0, samples);
    for (auto& s : stores)
        calc.addJob (0, CaptureStore::Lease (s), samples, nullptr);

    const auto start = DelayCalculation::steadyNanoseconds();
    calc.startCalculation();
    copiesMs = -1.0;
    while (calc.isCalculating())
    {
        if (copiesMs < 0.0 && calc.getProgress().copied)
            copiesMs = (double) (DelayCalculation::steadyNanoseconds() - start) / 1.0e6;
        std::this_thread::yield();
    }
    return (double) (calc.getEndTime() - start) / 1.0e6;
}

void runCase (const Case& c, int repeats)
{
    const int samples = (int) (5.0 * c.rate);
    const int totalChannels = c.tracks * c.channels;
    const auto stores = makeCaptures (c, samples);

    DelayCalculation calc;
    calc.setGroupReady (0, true);
    calc.setWindowLength (DelayCalculation::windowLengthFor (samples));

    // The first calculation faults the copies' pages in; later ones copy into them.
    double firstCopies = 0.0, copies = 0.0;
    const double first = wholeCalculation (calc, stores, samples, firstCopies);
    const double whole = wholeCalculation (calc, stores, samples, copies);
    const auto results = calc.takeResults();
    int found = 0;
    for (const auto& r : results)
        found += r.found ? 1 : 0;

    std::printf ("\n%s: %d channels of %d samples; whole calculation %.0f ms, its copies %.0f ms (the first, "
                 "its copies' pages faulted in: %.0f ms, copies %.0f ms); %d of %d channels found\n",
                 c.name, totalChannels, samples, whole, copies, first, firstCopies, found, results.size());
    std::printf ("  %-28s %10s %10s %8s\n", "stop asked", "median ms", "max ms", "missed");

    for (const auto& m : moments)
    {
        std::vector<double> times;
        int missed = 0;

        // Spread over the copies' first tens of milliseconds, or over the next channel.
        const double span = m.share < 0.0 ? 20.0 : whole / totalChannels;

        for (int r = 0; r < repeats; ++r)
        {
            const double t = stopAt (calc, stores, samples, m, totalChannels, span * (r + 0.5) / repeats);
            if (t < 0.0)
                ++missed;
            else
                times.push_back (t);
        }

        std::sort (times.begin(), times.end());
        if (times.empty())
            std::printf ("  %-28s %10s %10s %8d\n", m.name, "-", "-", missed);
        else
            std::printf ("  %-28s %10.2f %10.2f %8d\n", m.name, times[times.size() / 2], times.back(), missed);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;

    std::printf ("bench_alignment_stop: time from a stop request to the calculation's end\n");
    std::printf ("correlation workers: %d; load average %s\n", CorrelationThreadPool::getInstance().getNumWorkers(),
                 loadAverage().c_str());

    const Case cases[] =
    {
        { "192 kHz, 32 stereo tracks", 192000.0, 32, 2 },
        { "192 kHz, 32 mono tracks",   192000.0, 32, 1 },
        { "48 kHz, 32 stereo tracks",   48000.0, 32, 2 },
    };

    for (const auto& c : cases)
    {
        runCase (c, quick ? 3 : 5);
        if (quick)
            break;
    }

    std::printf ("\nload average %s\n", loadAverage().c_str());
    return 0;
}
