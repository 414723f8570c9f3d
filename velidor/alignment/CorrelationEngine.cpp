#include "velidor/alignment/CorrelationEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#if defined (__linux__)
 #include <sched.h>
#endif

#if defined (__x86_64__) || defined (_M_X64)
 #define VELIDOR_X86_KERNELS 1
 #include <immintrin.h>
#else
 #define VELIDOR_X86_KERNELS 0
#endif

namespace
{
    /** What one block of lags needs. All pointers start at the first sample of the window. */
    struct KernelInput
    {
        const float* xs;    // channel
        const float* ys;    // reference
        const double* xx;   // (double) (x[j] * x[j]), product in single precision
        const double* yy;   // (double) (y[j] * y[j])
        int windowLength;
    };

    /** Sums of the lags k0 .. k0 + count - 1; outputs are indexed from 0 for lag k0. */
    using BlockKernel = void (*) (const KernelInput&, int k0, int count,
                                  double* sxyA, double* syyA, double* sxyB, double* sxxB);

    inline void sumLagScalar (const KernelInput& in, int k, double& sxyA, double& syyA,
                              double& sxyB, double& sxxB) noexcept
    {
        const float* xs = in.xs;
        const float* ys = in.ys;
        const float* xk = in.xs + k;
        const float* yk = in.ys + k;
        const double* xxk = in.xx + k;
        const double* yyk = in.yy + k;

        double a = 0.0, e = 0.0, b = 0.0, f = 0.0;

        for (int i = 0; i < in.windowLength; ++i)
        {
            a += (double) (xs[i] * yk[i]);
            e += yyk[i];
            b += (double) (ys[i] * xk[i]);
            f += xxk[i];
        }

        sxyA = a; syyA = e; sxyB = b; sxxB = f;
    }

    void blockScalar (const KernelInput& in, int k0, int count,
                      double* sxyA, double* syyA, double* sxyB, double* sxxB)
    {
        for (int j = 0; j < count; ++j)
            sumLagScalar (in, k0 + j, sxyA[j], syyA[j], sxyB[j], sxxB[j]);
    }

   #if VELIDOR_X86_KERNELS
    // Each kernel keeps one accumulator lane per lag and adds the window's terms in ascending
    // i, exactly as the scalar loop does; only the lags are side by side. Lags that do not fill
    // a whole group are finished by the scalar loop.

    void blockSse2 (const KernelInput& in, int k0, int count,
                    double* sxyA, double* syyA, double* sxyB, double* sxxB)
    {
        constexpr int lanes = 4;
        const int W = in.windowLength;
        int j = 0;

        for (; j + lanes <= count; j += lanes)
        {
            const int k = k0 + j;
            const float* xk = in.xs + k;
            const float* yk = in.ys + k;
            const double* xxk = in.xx + k;
            const double* yyk = in.yy + k;

            __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd();
            __m128d e0 = _mm_setzero_pd(), e1 = _mm_setzero_pd();
            __m128d b0 = _mm_setzero_pd(), b1 = _mm_setzero_pd();
            __m128d f0 = _mm_setzero_pd(), f1 = _mm_setzero_pd();

            for (int i = 0; i < W; ++i)
            {
                const __m128 p = _mm_mul_ps (_mm_set1_ps (in.xs[i]), _mm_loadu_ps (yk + i));
                const __m128 q = _mm_mul_ps (_mm_set1_ps (in.ys[i]), _mm_loadu_ps (xk + i));

                a0 = _mm_add_pd (a0, _mm_cvtps_pd (p));
                a1 = _mm_add_pd (a1, _mm_cvtps_pd (_mm_movehl_ps (p, p)));
                e0 = _mm_add_pd (e0, _mm_loadu_pd (yyk + i));
                e1 = _mm_add_pd (e1, _mm_loadu_pd (yyk + i + 2));
                b0 = _mm_add_pd (b0, _mm_cvtps_pd (q));
                b1 = _mm_add_pd (b1, _mm_cvtps_pd (_mm_movehl_ps (q, q)));
                f0 = _mm_add_pd (f0, _mm_loadu_pd (xxk + i));
                f1 = _mm_add_pd (f1, _mm_loadu_pd (xxk + i + 2));
            }

            _mm_storeu_pd (sxyA + j, a0); _mm_storeu_pd (sxyA + j + 2, a1);
            _mm_storeu_pd (syyA + j, e0); _mm_storeu_pd (syyA + j + 2, e1);
            _mm_storeu_pd (sxyB + j, b0); _mm_storeu_pd (sxyB + j + 2, b1);
            _mm_storeu_pd (sxxB + j, f0); _mm_storeu_pd (sxxB + j + 2, f1);
        }

        for (; j < count; ++j)
            sumLagScalar (in, k0 + j, sxyA[j], syyA[j], sxyB[j], sxxB[j]);
    }

    __attribute__ ((target ("avx2")))
    void blockAvx2 (const KernelInput& in, int k0, int count,
                    double* sxyA, double* syyA, double* sxyB, double* sxxB)
    {
        constexpr int lanes = 8;
        const int W = in.windowLength;
        int j = 0;

        for (; j + lanes <= count; j += lanes)
        {
            const int k = k0 + j;
            const float* xk = in.xs + k;
            const float* yk = in.ys + k;
            const double* xxk = in.xx + k;
            const double* yyk = in.yy + k;

            __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd();
            __m256d e0 = _mm256_setzero_pd(), e1 = _mm256_setzero_pd();
            __m256d b0 = _mm256_setzero_pd(), b1 = _mm256_setzero_pd();
            __m256d f0 = _mm256_setzero_pd(), f1 = _mm256_setzero_pd();

            for (int i = 0; i < W; ++i)
            {
                const __m128 xi = _mm_set1_ps (in.xs[i]);
                const __m128 yi = _mm_set1_ps (in.ys[i]);
                const __m128 p0 = _mm_mul_ps (xi, _mm_loadu_ps (yk + i));
                const __m128 p1 = _mm_mul_ps (xi, _mm_loadu_ps (yk + i + 4));
                const __m128 q0 = _mm_mul_ps (yi, _mm_loadu_ps (xk + i));
                const __m128 q1 = _mm_mul_ps (yi, _mm_loadu_ps (xk + i + 4));

                a0 = _mm256_add_pd (a0, _mm256_cvtps_pd (p0));
                a1 = _mm256_add_pd (a1, _mm256_cvtps_pd (p1));
                e0 = _mm256_add_pd (e0, _mm256_loadu_pd (yyk + i));
                e1 = _mm256_add_pd (e1, _mm256_loadu_pd (yyk + i + 4));
                b0 = _mm256_add_pd (b0, _mm256_cvtps_pd (q0));
                b1 = _mm256_add_pd (b1, _mm256_cvtps_pd (q1));
                f0 = _mm256_add_pd (f0, _mm256_loadu_pd (xxk + i));
                f1 = _mm256_add_pd (f1, _mm256_loadu_pd (xxk + i + 4));
            }

            _mm256_storeu_pd (sxyA + j, a0); _mm256_storeu_pd (sxyA + j + 4, a1);
            _mm256_storeu_pd (syyA + j, e0); _mm256_storeu_pd (syyA + j + 4, e1);
            _mm256_storeu_pd (sxyB + j, b0); _mm256_storeu_pd (sxyB + j + 4, b1);
            _mm256_storeu_pd (sxxB + j, f0); _mm256_storeu_pd (sxxB + j + 4, f1);
        }

        for (; j < count; ++j)
            sumLagScalar (in, k0 + j, sxyA[j], syyA[j], sxyB[j], sxxB[j]);
    }

    __attribute__ ((target ("avx512f")))
    void blockAvx512 (const KernelInput& in, int k0, int count,
                      double* sxyA, double* syyA, double* sxyB, double* sxxB)
    {
        constexpr int lanes = 16;
        const int W = in.windowLength;
        int j = 0;

        for (; j + lanes <= count; j += lanes)
        {
            const int k = k0 + j;
            const float* xk = in.xs + k;
            const float* yk = in.ys + k;
            const double* xxk = in.xx + k;
            const double* yyk = in.yy + k;

            __m512d a0 = _mm512_setzero_pd(), a1 = _mm512_setzero_pd();
            __m512d e0 = _mm512_setzero_pd(), e1 = _mm512_setzero_pd();
            __m512d b0 = _mm512_setzero_pd(), b1 = _mm512_setzero_pd();
            __m512d f0 = _mm512_setzero_pd(), f1 = _mm512_setzero_pd();

            for (int i = 0; i < W; ++i)
            {
                const __m256 xi = _mm256_set1_ps (in.xs[i]);
                const __m256 yi = _mm256_set1_ps (in.ys[i]);
                const __m256 p0 = _mm256_mul_ps (xi, _mm256_loadu_ps (yk + i));
                const __m256 p1 = _mm256_mul_ps (xi, _mm256_loadu_ps (yk + i + 8));
                const __m256 q0 = _mm256_mul_ps (yi, _mm256_loadu_ps (xk + i));
                const __m256 q1 = _mm256_mul_ps (yi, _mm256_loadu_ps (xk + i + 8));

                a0 = _mm512_add_pd (a0, _mm512_cvtps_pd (p0));
                a1 = _mm512_add_pd (a1, _mm512_cvtps_pd (p1));
                e0 = _mm512_add_pd (e0, _mm512_loadu_pd (yyk + i));
                e1 = _mm512_add_pd (e1, _mm512_loadu_pd (yyk + i + 8));
                b0 = _mm512_add_pd (b0, _mm512_cvtps_pd (q0));
                b1 = _mm512_add_pd (b1, _mm512_cvtps_pd (q1));
                f0 = _mm512_add_pd (f0, _mm512_loadu_pd (xxk + i));
                f1 = _mm512_add_pd (f1, _mm512_loadu_pd (xxk + i + 8));
            }

            _mm512_storeu_pd (sxyA + j, a0); _mm512_storeu_pd (sxyA + j + 8, a1);
            _mm512_storeu_pd (syyA + j, e0); _mm512_storeu_pd (syyA + j + 8, e1);
            _mm512_storeu_pd (sxyB + j, b0); _mm512_storeu_pd (sxyB + j + 8, b1);
            _mm512_storeu_pd (sxxB + j, f0); _mm512_storeu_pd (sxxB + j + 8, f1);
        }

        for (; j < count; ++j)
            sumLagScalar (in, k0 + j, sxyA[j], syyA[j], sxyB[j], sxxB[j]);
    }
   #endif

    BlockKernel kernelFunction (CorrelationKernel kernel)
    {
        switch (kernel)
        {
           #if VELIDOR_X86_KERNELS
            case CorrelationKernel::sse2:   return blockSse2;
            case CorrelationKernel::avx2:   return blockAvx2;
            case CorrelationKernel::avx512: return blockAvx512;
           #endif
            case CorrelationKernel::automatic:
            case CorrelationKernel::scalar:
            default:                        return blockScalar;
        }
    }
}

//==============================================================================
CorrelationEngine::CorrelationEngine (int numThreads)
{
    setNumThreads (numThreads);
}

void CorrelationEngine::setNumThreads (int numThreads)
{
    m_numThreads = numThreads > 0 ? numThreads : getAvailableProcessorCount();
}

void CorrelationEngine::setKernel (CorrelationKernel kernel)
{
    m_kernel = isKernelSupported (kernel) ? kernel : CorrelationKernel::automatic;
}

bool CorrelationEngine::isKernelSupported (CorrelationKernel kernel)
{
    switch (kernel)
    {
        case CorrelationKernel::automatic:
        case CorrelationKernel::scalar:
            return true;
       #if VELIDOR_X86_KERNELS
        case CorrelationKernel::sse2:   return true;   // part of every x86-64 processor
        case CorrelationKernel::avx2:   return __builtin_cpu_supports ("avx2") != 0;
        case CorrelationKernel::avx512: return __builtin_cpu_supports ("avx512f") != 0;
       #endif
        default:
            return false;
    }
}

CorrelationKernel CorrelationEngine::bestSupportedKernel()
{
    for (auto k : { CorrelationKernel::avx512, CorrelationKernel::avx2, CorrelationKernel::sse2 })
        if (isKernelSupported (k))
            return k;

    return CorrelationKernel::scalar;
}

const char* CorrelationEngine::getKernelName (CorrelationKernel kernel)
{
    switch (kernel)
    {
        case CorrelationKernel::automatic: return "automatic";
        case CorrelationKernel::scalar:    return "scalar";
        case CorrelationKernel::sse2:      return "SSE2";
        case CorrelationKernel::avx2:      return "AVX2";
        case CorrelationKernel::avx512:    return "AVX-512";
    }

    return "?";
}

int CorrelationEngine::getAvailableProcessorCount()
{
   #if defined (__linux__)
    cpu_set_t set;
    CPU_ZERO (&set);

    if (sched_getaffinity (0, sizeof (set), &set) == 0)
    {
        const int n = CPU_COUNT (&set);

        if (n > 0)
            return n;
    }
   #endif

    const unsigned int n = std::thread::hardware_concurrency();
    return n > 0 ? (int) n : 1;
}

int CorrelationEngine::findStart (const float* x, const float* y, int length) noexcept
{
    int s = 0;

    while (s < length && ! (std::abs (x[s]) > 0.0f || std::abs (y[s]) > 0.0f))
        ++s;

    return s;
}

int CorrelationEngine::numLags (int length, int windowLength, int start) noexcept
{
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

bool CorrelationEngine::computeTables (const float* x, const float* y, int length, int windowLength,
                                       CorrelationTables& tables,
                                       const std::function<bool()>& shouldStop) const
{
    tables.a.clear();
    tables.b.clear();
    tables.start = 0;

    if (x == nullptr || y == nullptr || length <= 0)
        return true;

    const int W = std::max (0, windowLength);
    const int s = findStart (x, y, length);
    const int L = numLags (length, W, s);
    tables.start = s;

    if (L == 0)
        return true;

    tables.a.assign ((size_t) L, 0.0);
    tables.b.assign ((size_t) L, 0.0);

    // The squares of every sample a window can reach (indices s .. length - 2), each product
    // in single precision as the sums want it; the window sums themselves stay direct.
    const size_t reach = (size_t) W + (size_t) L - 1;
    std::vector<double> xx (reach), yy (reach);

    for (size_t j = 0; j < reach; ++j)
    {
        const float xv = x[(size_t) s + j];
        const float yv = y[(size_t) s + j];
        xx[j] = (double) (xv * xv);
        yy[j] = (double) (yv * yv);
    }

    // The two energies that do not move with the lag.
    double sxxA = 0.0, syyB = 0.0;

    for (int i = 0; i < W; ++i)
    {
        sxxA += xx[(size_t) i];
        syyB += yy[(size_t) i];
    }

    const KernelInput input { x + s, y + s, xx.data(), yy.data(), W };
    const BlockKernel kernel = kernelFunction (m_kernel == CorrelationKernel::automatic ? bestSupportedKernel()
                                                                                        : m_kernel);
    double* const tableA = tables.a.data();
    double* const tableB = tables.b.data();

    const int numBlocks = (L + lagsPerBlock - 1) / lagsPerBlock;
    std::atomic<int> nextBlock { 0 };
    std::atomic<bool> stopped { false };

    auto work = [&]
    {
        double sxyA[lagsPerBlock], syyA[lagsPerBlock], sxyB[lagsPerBlock], sxxB[lagsPerBlock];

        for (;;)
        {
            if (stopped.load (std::memory_order_relaxed))
                return;

            if (shouldStop && shouldStop())
            {
                stopped.store (true, std::memory_order_relaxed);
                return;
            }

            const int block = nextBlock.fetch_add (1, std::memory_order_relaxed);

            if (block >= numBlocks)
                return;

            const int k0 = block * lagsPerBlock;
            const int count = std::min (lagsPerBlock, L - k0);

            kernel (input, k0, count, sxyA, syyA, sxyB, sxxB);

            for (int j = 0; j < count; ++j)
            {
                tableA[k0 + j] = normalisedValue (sxyA[j], sxxA, syyA[j]);
                tableB[k0 + j] = normalisedValue (sxyB[j], sxxB[j], syyB);
            }
        }
    };

    const int numWorkers = std::max (1, std::min (m_numThreads, numBlocks));
    std::vector<std::thread> helpers;
    helpers.reserve ((size_t) numWorkers - 1);

    for (int t = 1; t < numWorkers; ++t)
    {
        try
        {
            helpers.emplace_back (work);
        }
        catch (...)
        {
            break;   // fewer threads than asked for: the others share the blocks
        }
    }

    work();

    for (auto& t : helpers)
        t.join();

    return ! stopped.load();
}
