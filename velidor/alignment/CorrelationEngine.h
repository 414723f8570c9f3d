#pragma once

#include "velidor/alignment/CorrelationKernels.h"

#include <functional>
#include <vector>

/** The two normalised correlation tables of one channel against its reference. */
struct CorrelationTables
{
    int start = 0;              // first sample where channel or reference is non-zero
    std::vector<double> a;      // a[k]: the channel leading the reference by k samples
    std::vector<double> b;      // b[k]: the channel lagging the reference by k samples
};

/** How findBestLag() finds the best lag. Both give the same answer on every input. */
enum class CorrelationMethod
{
    screened,   // FFT screening with a proven error bound, direct sums only where it cannot decide
    exact       // direct sums at every lag
};

/** The best lag of one channel and how it was found. */
struct CorrelationOutcome
{
    int numLags = 0;            // lags in each direction; 0: nothing was compared
    int start = 0;              // first sample where channel or reference is non-zero
    int lag = 0;                // +k for a[k], -k for b[k]
    double best = 0.0;          // the chosen table value, bit for bit as the direct sums give it
    int exactLags = 0;          // lags whose two values were computed by the direct sums
    bool screened = false;      // true: every other lag was ruled out by the screening
};

/** Time-domain normalised cross-correlation of a channel x against a reference y over
    every lag in both directions.

    For lag k and the window i = start .. start + W - 1:
      a[k] = sum x[i] y[i+k] / sqrt (sum x[i]^2 * sum y[i+k]^2)
      b[k] = sum y[i] x[i+k] / sqrt (sum x[i+k]^2 * sum y[i]^2)
    Each product is formed in single precision and every sum is accumulated in double
    precision in ascending i, so the values do not depend on the kernel, on the thread count
    or on how the lags are split between threads. Several lags are summed side by side in
    SIMD lanes, and blocks of lags are shared out to the process's correlation workers
    (CorrelationThreadPool); the calling thread only waits.

    findBestLag() visits a[0], b[0], a[1], b[1], ... and keeps the first value of the largest
    magnitude. With the screened method (the default), an FFT cross-correlation with a proven
    error bound (CorrelationScreening) rules out every lag that cannot hold that value; only
    the rest are summed directly, and the choice among them follows the same order. Where the
    bound cannot rule out enough lags (silence, loops, non-finite samples), every lag is summed
    directly. Either way the answer equals the one from the full tables, bit for bit.
*/
class CorrelationEngine
{
public:
    /** numThreads <= 0 lets a computation use every correlation worker of the process. */
    explicit CorrelationEngine (int numThreads = 0);

    /** At most this many workers run one computation at a time (<= 0: all of them). */
    void setNumThreads (int numThreads) noexcept  { m_numThreads = numThreads > 0 ? numThreads : 0; }

    /** Workers one computation may use: the pool's size, or fewer when limited. */
    int getNumThreads() const noexcept;

    /** Chooses the kernel; one the processor lacks falls back to the best supported one. */
    void setKernel (CorrelationKernel kernel);
    CorrelationKernel getKernel() const noexcept  { return m_kernel; }

    void setMethod (CorrelationMethod method) noexcept  { m_method = method; }
    CorrelationMethod getMethod() const noexcept        { return m_method; }

    static bool isKernelSupported (CorrelationKernel kernel)   { return CorrelationKernels::isSupported (kernel); }
    static CorrelationKernel bestSupportedKernel()             { return CorrelationKernels::bestSupported(); }
    static const char* getKernelName (CorrelationKernel kernel) { return CorrelationKernels::getName (kernel); }

    /** Processors available to this process (its affinity mask), at least 1. */
    static int getAvailableProcessorCount();

    /** First index at which |x| or |y| is non-zero (x tested first), or length if none. */
    static int findStart (const float* x, const float* y, int length) noexcept;

    /** Number of lags in each direction: length - W - start, or 0 when that is not positive. */
    static int numLags (int length, int windowLength, int start) noexcept;

    /** The normalised value of one lag: 0 when the energy product is 0, when an energy is
        infinite or NaN, or when the cross sum is NaN. */
    static double normalisedValue (double crossSum, double energyA, double energyB) noexcept;

    /** Fills tables.a and tables.b (numLags values each) for x against y by direct sums.
        shouldStop, when given, is polled between stretches of the search for the first sample
        and before every block of lags; when it answers true the computation ends early and
        false is returned (tables incomplete). x and y must hold `length` samples. */
    bool computeTables (const float* x, const float* y, int length, int windowLength,
                        CorrelationTables& tables,
                        const std::function<bool()>& shouldStop = {}) const;

    /** Finds the best lag of x against y with the chosen method. shouldStop, when given, is
        polled between stretches of every step that grows with the length (the search for the
        first sample, the screening's check of the samples, its blocks, the direct sums).
        Returns false (outcome incomplete) when it answered true before the end. */
    bool findBestLag (const float* x, const float* y, int length, int windowLength,
                      CorrelationOutcome& outcome,
                      const std::function<bool()>& shouldStop = {}) const;

    /** The choice among values in visiting order: a[i] then b[i] for ascending i, a value
        replacing the best only when its magnitude is strictly greater; a[i] is lag +lags[i],
        b[i] lag -lags[i] (lags null: lag i). */
    static void pickInOrder (const int* lags, const double* a, const double* b, int count,
                             int& lag, double& best) noexcept;

    /** Lags per block of direct sums handed to one worker at a time (the granularity of a
        stop request). */
    static constexpr int lagsPerBlock = 256;

    /** When more than this share of the lags remain after screening, every lag is summed
        directly (it costs no more, and the tables come whole). */
    static constexpr double maxCandidateShare = 0.5;

private:
    bool sumEveryLag (const float* x, const float* y, int start, int windowLength, int numLags,
                      std::vector<double>& a, std::vector<double>& b,
                      const std::function<bool()>& stopRequested) const;

    int m_numThreads = 0;
    CorrelationKernel m_kernel = CorrelationKernel::automatic;
    CorrelationMethod m_method = CorrelationMethod::screened;
};
