/*
 * Computes normalised cross-correlation tables, or just the best lag, of a channel against a
 * reference. Both public paths first skip leading silence in stretches that poll a latching stop
 * flag, then derive the lag count from the remaining length. Full computation splits the lags into
 * blocks of lagsPerBlock that the thread pool shares out, each summed by sumRun with per-thread
 * scratch. The screened path prepares and screens on the pool, keeps only lags whose upper bound
 * reaches the largest lower bound, and sums those directly unless more than maxCandidateShare
 * remain. pickInOrder then chooses in the same order as over the full tables.
 */
#include "velidor/alignment/CorrelationEngine.h"
#include "velidor/alignment/CorrelationFft.h"
#include "velidor/alignment/CorrelationScreening.h"
#include "velidor/alignment/CorrelationThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
    /** The energies of the two fixed windows, summed as the direct sums do. */
    struct FixedEnergies
    {
        double channel = 0.0;     // sum x[i]^2 (table A)
        double reference = 0.0;   // sum y[i]^2 (table B)
    };

    // Each square is formed in float and then widened, the same way sumRun forms its squares, so
    // the fixed energies match the per-lag sums bit for bit.
    FixedEnergies fixedEnergies (const float* x, const float* y, int start, int W) noexcept
    {
        FixedEnergies e;

        for (int i = start; i < start + W; ++i)
        {
            e.channel += (double) (x[i] * x[i]);
            e.reference += (double) (y[i] * y[i]);
        }

        return e;
    }

    /** Scratch of one thread for the direct sums. */
    struct SumScratch
    {
        std::vector<double> xx, yy;
    };

    SumScratch& sumScratch()
    {
        // thread_local gives each worker its own buffers; they only ever grow, so later runs of
        // the same or smaller reach do not allocate.
        thread_local SumScratch s;
        return s;
    }

    /** Direct sums of the lags k0 .. k0 + count - 1 (count <= lagsPerBlock): the normalised
        values go to outA[j], outB[j]. */
    void sumRun (const float* x, const float* y, int start, int W, int k0, int count,
                 LagSumKernel kernel, const FixedEnergies& fixed, double* outA, double* outB)
    {
        constexpr int maxCount = CorrelationEngine::lagsPerBlock;
        double sxyA[maxCount], syyA[maxCount], sxyB[maxCount], sxxB[maxCount];

        // The squares of every sample the run's moving windows reach, each product in single
        // precision as the sums want it.
        auto& scratch = sumScratch();
        // Lags k0 .. k0 + count - 1 with windows of W samples touch count + W - 1 samples from
        // start + k0 on; for example, count 256 and W 1024 reach 1279 samples.
        const size_t reach = (size_t) count + (size_t) W - 1;

        if (scratch.xx.size() < reach)
        {
            scratch.xx.resize (reach);
            scratch.yy.resize (reach);
        }

        const float* xm = x + start + k0;
        const float* ym = y + start + k0;

        for (size_t j = 0; j < reach; ++j)
        {
            scratch.xx[j] = (double) (xm[j] * xm[j]);
            scratch.yy[j] = (double) (ym[j] * ym[j]);
        }

        const LagSumInput input { x + start, y + start, xm, ym, scratch.xx.data(), scratch.yy.data(), W };
        // The kernel writes count entries into each fixed-size array of maxCount, so count must
        // not exceed lagsPerBlock.
        kernel (input, count, sxyA, syyA, sxyB, sxxB);

        for (int j = 0; j < count; ++j)
        {
            // For a the channel window is fixed, so its energy is fixed.channel and only the
            // reference energy moves with the lag; b is the mirror case.
            outA[j] = CorrelationEngine::normalisedValue (sxyA[j], fixed.channel, syyA[j]);
            outB[j] = CorrelationEngine::normalisedValue (sxyB[j], sxxB[j], fixed.reference);
        }
    }

    /** A stop request seen by one worker is seen by all of them. */
    class StopFlag
    {
    public:
        explicit StopFlag (const std::function<bool()>& shouldStop) : m_shouldStop (shouldStop) {}

        // Once any call has seen shouldStop answer true, every later call returns true without
        // calling it again; an empty function never stops.
        bool operator()() const
        {
            if (m_stopped.load (std::memory_order_relaxed))
                return true;

            if (m_shouldStop && m_shouldStop())
            {
                m_stopped.store (true, std::memory_order_relaxed);
                return true;
            }

            return false;
        }

        bool wasStopped() const noexcept { return m_stopped.load(); }

    private:
        // Only a reference is held, so a StopFlag must not outlive the function it was built from
        // (both users keep it on their own stack).
        const std::function<bool()>& m_shouldStop;
        mutable std::atomic<bool> m_stopped { false };
    };

    /** findStart over stretches of samples, polling the stop request before each (leading
        silence may be as long as the capture). False when asked to stop. */
    bool findStartUnlessStopped (const float* x, const float* y, int length, const StopFlag& stop, int& start)
    {
        constexpr int stretch = 1 << 16;

        for (int from = 0;; from += stretch)
        {
            if (stop())
                return false;

            const int end = std::min (length, from + stretch);
            // findStart returns the stretch length when the stretch is silent, so start == end
            // means keep looking. Example: length 100000, all zeros: the first stretch gives 65536
            // and continues, the second gives 100000 == length and returns true.
            start = from + CorrelationEngine::findStart (x + from, y + from, end - from);

            if (start < end || end == length)
                return true;
        }
    }
}

//==============================================================================
CorrelationEngine::CorrelationEngine (int numThreads)
{
    setNumThreads (numThreads);
}

int CorrelationEngine::getNumThreads() const noexcept
{
    const int workers = CorrelationThreadPool::workerCountFor (getAvailableProcessorCount());
    // Example: with 8 workers, a limit of 16 gives 8, and a limit of 0 gives all 8.
    return m_numThreads > 0 ? std::min (m_numThreads, workers) : workers;
}

void CorrelationEngine::setKernel (CorrelationKernel kernel)
{
    m_kernel = isKernelSupported (kernel) ? kernel : CorrelationKernel::automatic;
}

int CorrelationEngine::getAvailableProcessorCount()
{
    return CorrelationThreadPool::getAvailableProcessorCount();
}

int CorrelationEngine::findStart (const float* x, const float* y, int length) noexcept
{
    int s = 0;

    // A NaN sample fails both > 0 tests, so it counts as silence here.
    while (s < length && ! (std::abs (x[s]) > 0.0f || std::abs (y[s]) > 0.0f))
        ++s;

    return s;
}

int CorrelationEngine::numLags (int length, int windowLength, int start) noexcept
{
    // Computed in 64 bits so large lengths with a small window and start cannot overflow; e.g.
    // 48000 - 1024 - 1000 gives 45976 lags.
    const long long L = (long long) length - (long long) std::max (0, windowLength) - (long long) start;
    return L > 0 ? (int) L : 0;
}

double CorrelationEngine::normalisedValue (double crossSum, double energyA, double energyB) noexcept
{
    const double energyProduct = energyA * energyB;

    if (energyProduct == 0.0
         || std::isinf (energyA) || std::isnan (energyA)
         || std::isinf (energyB) || std::isnan (energyB)
         || std::isnan (crossSum))
        return 0.0;

    return crossSum / std::sqrt (energyProduct);
}

void CorrelationEngine::pickInOrder (const int* lags, const double* a, const double* b, int count,
                                     int& lag, double& best) noexcept
{
    best = 0.0;
    lag = 0;

    for (int i = 0; i < count; ++i)
    {
        const int k = lags != nullptr ? lags[i] : i;

        // Strict > keeps the earlier value on a tie, and a[i] is visited before b[i]; with every
        // value 0 the result is lag 0, best 0.
        if (std::abs (a[i]) > std::abs (best)) { best = a[i]; lag = k; }
        if (std::abs (b[i]) > std::abs (best)) { best = b[i]; lag = -k; }
    }
}

//==============================================================================
bool CorrelationEngine::sumEveryLag (const float* x, const float* y, int start, int W, int L,
                                     std::vector<double>& a, std::vector<double>& b,
                                     const std::function<bool()>& stopRequested) const
{
    a.assign ((size_t) L, 0.0);
    b.assign ((size_t) L, 0.0);

    const LagSumKernel kernel = CorrelationKernels::get (m_kernel);
    const FixedEnergies fixed = fixedEnergies (x, y, start, W);
    // Rounds up: L = 1000 gives 4 blocks, the last with 232 lags.
    const int numBlocks = (L + lagsPerBlock - 1) / lagsPerBlock;
    std::atomic<bool> stopped { false };

    CorrelationThreadPool::getInstance().run (numBlocks, m_numThreads, [&] (int block)
    {
        // After a stop, the blocks not yet begun return at once; blocks already running still
        // finish.
        if (stopped.load (std::memory_order_relaxed) || stopRequested())
        {
            stopped.store (true, std::memory_order_relaxed);
            return;
        }

        const int k0 = block * lagsPerBlock;
        const int count = std::min (lagsPerBlock, L - k0);
        sumRun (x, y, start, W, k0, count, kernel, fixed, a.data() + k0, b.data() + k0);
    });

    // False leaves a and b only partly filled.
    return ! stopped.load();
}

bool CorrelationEngine::computeTables (const float* x, const float* y, int length, int windowLength,
                                       CorrelationTables& tables,
                                       const std::function<bool()>& shouldStop) const
{
    tables.a.clear();
    tables.b.clear();
    tables.start = 0;

    // Null or empty input is not an error: the tables stay empty with start 0.
    if (x == nullptr || y == nullptr || length <= 0)
        return true;

    const int W = std::max (0, windowLength);
    const StopFlag stop (shouldStop);
    int s = 0;

    if (! findStartUnlessStopped (x, y, length, stop, s))
        return false;

    const int L = numLags (length, W, s);
    tables.start = s;

    if (L == 0)
        return true;

    return sumEveryLag (x, y, s, W, L, tables.a, tables.b, [&] { return stop(); });
}

bool CorrelationEngine::findBestLag (const float* x, const float* y, int length, int windowLength,
                                     CorrelationOutcome& outcome,
                                     const std::function<bool()>& shouldStop) const
{
    // Reset first, so every early return leaves the defaults in the fields it does not set.
    outcome = {};

    if (x == nullptr || y == nullptr || length <= 0)
        return true;

    const int W = std::max (0, windowLength);
    const StopFlag stop (shouldStop);
    int s = 0;

    if (! findStartUnlessStopped (x, y, length, stop, s))
        return false;

    const int L = numLags (length, W, s);
    outcome.start = s;
    outcome.numLags = L;

    if (L == 0)
        return true;

    auto& pool = CorrelationThreadPool::getInstance();

    auto everyLag = [&]
    {
        std::vector<double> a, b;

        if (! sumEveryLag (x, y, s, W, L, a, b, [&] { return stop(); }))
            return false;

        pickInOrder (nullptr, a.data(), b.data(), L, outcome.lag, outcome.best);
        outcome.exactLags = L;
        outcome.screened = false;
        return true;
    };

    if (m_method == CorrelationMethod::exact)
        return everyLag();

    CorrelationScreening screening (x, y, s, W, L);
    auto preparation = CorrelationScreening::Preparation::notScreenable;
    // prepare runs as one pool task, and its answer is read only after run returns.
    pool.run (1, 1, [&] (int) { preparation = screening.prepare ([&] { return stop(); }); });

    if (preparation == CorrelationScreening::Preparation::stopped)
        return false;

    if (preparation == CorrelationScreening::Preparation::notScreenable)
        return everyLag();

    if (preparation == CorrelationScreening::Preparation::allZero)
    {
        outcome.screened = true;   // every value is 0: lag 0
        return true;
    }

    const int numBlocks = screening.getNumBlocks();

    pool.run (numBlocks, m_numThreads, [&] (int block)
    {
        if (! stop())
            screening.screenBlock (block);
    });

    // Any block skipped after a stop makes the bounds incomplete, so the result cannot be used.
    if (stop.wasStopped())
        return false;

    // Every lag whose upper bound reaches the largest lower bound may hold the best value.
    const double bound = screening.getLargestLowerBound();
    // One vector per block lets workers collect without sharing; they are joined in block order
    // below.
    std::vector<std::vector<int>> blockCandidates ((size_t) numBlocks);

    pool.run (numBlocks, m_numThreads, [&] (int block)
    {
        screening.collectCandidates (block, bound, blockCandidates[(size_t) block]);
    });

    std::vector<int> candidates;

    for (auto& c : blockCandidates)
        candidates.insert (candidates.end(), c.begin(), c.end());

    blockCandidates.clear();

    // Example: with L = 1000, more than 500 candidates means every lag is summed instead.
    if ((double) candidates.size() > maxCandidateShare * (double) L)
        return everyLag();

    outcome.screened = true;

    if (candidates.empty())
        return true;   // every upper bound is 0: every value is 0

    // Runs of consecutive candidates, each at most one block of direct sums, grouped into
    // tasks of about one block's worth of lags.
    struct Run { int first, k0, count; };
    std::vector<Run> runs;

    for (int i = 0; i < (int) candidates.size();)
    {
        int n = 1;

        // Groups consecutive candidate lags into runs of at most lagsPerBlock, the most sumRun
        // takes; candidates 5, 6, 7, 10 give runs {first 0, lag 5, 3} and {first 3, lag 10, 1}.
        while (i + n < (int) candidates.size() && n < lagsPerBlock && candidates[(size_t) (i + n)] == candidates[(size_t) i] + n)
            ++n;

        runs.push_back ({ i, candidates[(size_t) i], n });
        i += n;
    }

    std::vector<int> taskFirstRun;

    // lagsInTask starts full so the first run opens a task; a run that would push a task past
    // lagsPerBlock starts a new one. Run counts 200, 100, 50 give task starts 0 and 1.
    for (int r = 0, lagsInTask = lagsPerBlock; r < (int) runs.size(); ++r)
    {
        if (lagsInTask + runs[(size_t) r].count > lagsPerBlock)
        {
            taskFirstRun.push_back (r);
            lagsInTask = 0;
        }

        lagsInTask += runs[(size_t) r].count;
    }

    // A closing sentinel, so task t covers runs taskFirstRun[t] up to taskFirstRun[t + 1] - 1.
    taskFirstRun.push_back ((int) runs.size());

    const LagSumKernel kernel = CorrelationKernels::get (m_kernel);
    const FixedEnergies fixed = fixedEnergies (x, y, s, W);
    std::vector<double> a (candidates.size()), b (candidates.size());

    pool.run ((int) taskFirstRun.size() - 1, m_numThreads, [&] (int task)
    {
        if (stop())
            return;

        for (int r = taskFirstRun[(size_t) task]; r < taskFirstRun[(size_t) task + 1]; ++r)
        {
            const Run& run = runs[(size_t) r];
            // run.first is the run's index among the candidates, so a and b line up with the
            // candidates array.
            sumRun (x, y, s, W, run.k0, run.count, kernel, fixed, a.data() + run.first, b.data() + run.first);
        }
    });

    if (stop.wasStopped())
        return false;

    // Passing the candidate lags keeps the visiting order and tie rule of the full tables, so the
    // chosen lag and value match them.
    pickInOrder (candidates.data(), a.data(), b.data(), (int) candidates.size(), outcome.lag, outcome.best);
    outcome.exactLags = (int) candidates.size();
    return true;
}
