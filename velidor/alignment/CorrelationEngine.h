#pragma once

#include <functional>
#include <vector>

/** The instruction set a correlation runs on. Every kernel gives the same bits. */
enum class CorrelationKernel
{
    automatic,   // the fastest one this processor supports
    scalar,
    sse2,
    avx2,
    avx512
};

/** The two normalised correlation tables of one channel against its reference. */
struct CorrelationTables
{
    int start = 0;              // first sample where channel or reference is non-zero
    std::vector<double> a;      // a[k]: the channel leading the reference by k samples
    std::vector<double> b;      // b[k]: the channel lagging the reference by k samples
};

/** Time-domain normalised cross-correlation of a channel x against a reference y over
    every lag in both directions.

    For lag k and the window i = start .. start + W - 1:
      a[k] = sum x[i] y[i+k] / sqrt (sum x[i]^2 * sum y[i+k]^2)
      b[k] = sum y[i] x[i+k] / sqrt (sum x[i+k]^2 * sum y[i]^2)
    Each product is formed in single precision and every sum is accumulated in double
    precision in ascending i, so the values do not depend on the kernel, on the thread count
    or on how the lags are split between threads. Several lags are summed side by side in
    SIMD lanes, and blocks of lags are shared out to a set of worker threads.
*/
class CorrelationEngine
{
public:
    /** numThreads <= 0 uses every processor this process may run on. */
    explicit CorrelationEngine (int numThreads = 0);

    void setNumThreads (int numThreads);
    int getNumThreads() const noexcept            { return m_numThreads; }

    /** Chooses the kernel; one the processor lacks falls back to the best supported one. */
    void setKernel (CorrelationKernel kernel);
    CorrelationKernel getKernel() const noexcept  { return m_kernel; }

    static bool isKernelSupported (CorrelationKernel kernel);
    static CorrelationKernel bestSupportedKernel();
    static const char* getKernelName (CorrelationKernel kernel);

    /** Processors available to this process (its affinity mask), at least 1. */
    static int getAvailableProcessorCount();

    /** First index at which |x| or |y| is non-zero (x tested first), or length if none. */
    static int findStart (const float* x, const float* y, int length) noexcept;

    /** Number of lags in each direction: length - W - start, or 0 when that is not positive. */
    static int numLags (int length, int windowLength, int start) noexcept;

    /** The normalised value of one lag: 0 when the energy product is 0, when an energy is
        infinite or NaN, or when the cross sum is NaN. */
    static double normalisedValue (double crossSum, double energyA, double energyB) noexcept;

    /** Fills tables.a and tables.b (numLags values each) for x against y.
        shouldStop, when given, is polled between blocks of lags from every worker; when it
        answers true the computation ends early and false is returned (tables incomplete).
        x and y must hold `length` samples. */
    bool computeTables (const float* x, const float* y, int length, int windowLength,
                        CorrelationTables& tables,
                        const std::function<bool()>& shouldStop = {}) const;

    /** Lags per block handed to one worker at a time (the granularity of a stop request). */
    static constexpr int lagsPerBlock = 256;

private:
    int m_numThreads = 1;
    CorrelationKernel m_kernel = CorrelationKernel::automatic;
};
