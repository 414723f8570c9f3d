/*
 * Supplies the lag-sum kernel in four forms (scalar, SSE2, AVX2, AVX-512) and chooses one at run
 * time. Each block function walks the run of lags in groups as wide as its lanes, keeps one double
 * accumulator per lag and sum, adds the window's terms in ascending i, and hands the lags left
 * over to the scalar routine. Each lag's sums thus use the same single-precision products and the
 * same order of additions as the scalar loop. CorrelationKernels::get turns the enum into a
 * function pointer; automatic is resolved through bestSupported, which asks isSupported about the
 * processor. Builds for other processors compile only the scalar path, and every kernel maps to
 * it.
 */
#include "velidor/alignment/CorrelationKernels.h"

#include <initializer_list>

#if defined (__x86_64__) || defined (_M_X64)
 // Gates the x86 kernels; isSupported and kernelFunction both test it, so the enum values without
 // code fall to their default cases.
 #define VELIDOR_X86_KERNELS 1
 #include <immintrin.h>
#else
 #define VELIDOR_X86_KERNELS 0
#endif

namespace
{
    // The four sums of the single lag k0 + j. Offsetting xm, ym, xxm and yym by j makes xk[i] the
    // channel at window index i + k, so the loop body needs no lag arithmetic.
    inline void sumLagScalar (const LagSumInput& in, int j, double& sxyA, double& syyA,
                              double& sxyB, double& sxxB) noexcept
    {
        const float* xs = in.xs;
        const float* ys = in.ys;
        const float* xk = in.xm + j;
        const float* yk = in.ym + j;
        const double* xxk = in.xxm + j;
        const double* yyk = in.yym + j;

        // a, e, b and f accumulate sxyA, syyA, sxyB and sxxB in that order.
        double a = 0.0, e = 0.0, b = 0.0, f = 0.0;

        for (int i = 0; i < in.windowLength; ++i)
        {
            // The product is rounded to float before it is widened, as the SIMD kernels do with
            // _mm_mul_ps; widening first would give different bits.
            a += (double) (xs[i] * yk[i]);
            // The squares arrive precomputed as doubles, so each energy costs only an addition per
            // term.
            e += yyk[i];
            b += (double) (ys[i] * xk[i]);
            f += xxk[i];
        }

        sxyA = a; syyA = e; sxyB = b; sxxB = f;
    }

    // The reference path: every lag goes through the scalar routine.
    void blockScalar (const LagSumInput& in, int count,
                      double* sxyA, double* syyA, double* sxyB, double* sxxB)
    {
        for (int j = 0; j < count; ++j)
            sumLagScalar (in, j, sxyA[j], syyA[j], sxyB[j], sxxB[j]);
    }

   #if VELIDOR_X86_KERNELS
    // Each kernel keeps one accumulator lane per lag and adds the window's terms in ascending
    // i, exactly as the scalar loop does; only the lags are side by side. Lags that do not fill
    // a whole group are finished by the scalar loop.

    void blockSse2 (const LagSumInput& in, int count,
                    double* sxyA, double* syyA, double* sxyB, double* sxxB)
    {
        // Four lags per group: two two-lane double accumulators per sum.
        constexpr int lanes = 4;
        const int W = in.windowLength;
        int j = 0;

        for (; j + lanes <= count; j += lanes)
        {
            const float* xk = in.xm + j;
            const float* yk = in.ym + j;
            const double* xxk = in.xxm + j;
            const double* yyk = in.yym + j;

            __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd();
            __m128d e0 = _mm_setzero_pd(), e1 = _mm_setzero_pd();
            __m128d b0 = _mm_setzero_pd(), b1 = _mm_setzero_pd();
            __m128d f0 = _mm_setzero_pd(), f1 = _mm_setzero_pd();

            for (int i = 0; i < W; ++i)
            {
                // One float multiply yields four lags' products at once: xs[i] broadcast times
                // ym[j+i .. j+i+3]. For the last full group (j = count - 4, i = W - 1) the highest
                // index read is count + W - 2, the end of the range LagSumInput promises.
                const __m128 p = _mm_mul_ps (_mm_set1_ps (in.xs[i]), _mm_loadu_ps (yk + i));
                const __m128 q = _mm_mul_ps (_mm_set1_ps (in.ys[i]), _mm_loadu_ps (xk + i));

                a0 = _mm_add_pd (a0, _mm_cvtps_pd (p));
                // movehl moves floats 2 and 3 into the low half, because _mm_cvtps_pd widens only
                // the two lowest floats.
                a1 = _mm_add_pd (a1, _mm_cvtps_pd (_mm_movehl_ps (p, p)));
                // Unaligned loads: j + i has no alignment.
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

        // Lags that fill no whole group, e.g. count 10 gives two groups (lags 0 to 7) and lags 8
        // and 9 here.
        for (; j < count; ++j)
            sumLagScalar (in, j, sxyA[j], syyA[j], sxyB[j], sxxB[j]);
    }

    // Compiled for AVX2 whatever the build's flags, so it may run only on a processor that has
    // AVX2; isSupported checks that.
    __attribute__ ((target ("avx2")))
    void blockAvx2 (const LagSumInput& in, int count,
                    double* sxyA, double* syyA, double* sxyB, double* sxxB)
    {
        // Eight lags per group: _mm256_cvtps_pd widens four floats, so each sum takes two
        // four-lane accumulators, fed by 128-bit float products.
        constexpr int lanes = 8;
        const int W = in.windowLength;
        int j = 0;

        for (; j + lanes <= count; j += lanes)
        {
            const float* xk = in.xm + j;
            const float* yk = in.ym + j;
            const double* xxk = in.xxm + j;
            const double* yyk = in.yym + j;

            __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd();
            __m256d e0 = _mm256_setzero_pd(), e1 = _mm256_setzero_pd();
            __m256d b0 = _mm256_setzero_pd(), b1 = _mm256_setzero_pd();
            __m256d f0 = _mm256_setzero_pd(), f1 = _mm256_setzero_pd();

            for (int i = 0; i < W; ++i)
            {
                const __m128 xi = _mm_set1_ps (in.xs[i]);
                const __m128 yi = _mm_set1_ps (in.ys[i]);
                // p0 holds the products of lags j .. j+3, p1 those of j+4 .. j+7.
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
            sumLagScalar (in, j, sxyA[j], syyA[j], sxyB[j], sxxB[j]);
    }

    // GCC 12's _mm512_undefined_pd() initialises a value with itself, and once inlined here
    // -Wmaybe-uninitialized takes that for a read of an unset value (in its own header; later
    // GCCs silence it there). _mm512_cvtps_pd writes every lane.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    // Sixteen lags per group: 256-bit float products, each widened to eight doubles.
    __attribute__ ((target ("avx512f")))
    void blockAvx512 (const LagSumInput& in, int count,
                      double* sxyA, double* syyA, double* sxyB, double* sxxB)
    {
        // With count 40 two groups cover lags 0 to 31; the last eight go to the scalar loop, not
        // to a narrower kernel.
        constexpr int lanes = 16;
        const int W = in.windowLength;
        int j = 0;

        for (; j + lanes <= count; j += lanes)
        {
            const float* xk = in.xm + j;
            const float* yk = in.ym + j;
            const double* xxk = in.xxm + j;
            const double* yyk = in.yym + j;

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
            sumLagScalar (in, j, sxyA[j], syyA[j], sxyB[j], sxxB[j]);
    }
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic pop
#endif
   #endif

    // Does no support check, and leaves automatic on the scalar path; get resolves automatic
    // before calling this.
    LagSumKernel kernelFunction (CorrelationKernel kernel)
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
namespace CorrelationKernels
{
    // SSE2 is answered without a query; AVX2 and AVX-512F come from the processor's feature bits
    // through the compiler builtin. On other processors only automatic and scalar are supported.
    bool isSupported (CorrelationKernel kernel)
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

    // Tries the widest first and falls back to scalar, so it never returns automatic.
    CorrelationKernel bestSupported()
    {
        for (auto k : { CorrelationKernel::avx512, CorrelationKernel::avx2, CorrelationKernel::sse2 })
            if (isSupported (k))
                return k;

        return CorrelationKernel::scalar;
    }

    // Names for display; "?" covers a value outside the enum.
    const char* getName (CorrelationKernel kernel)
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

    // automatic becomes the widest supported kernel; an explicit kernel is returned without asking
    // isSupported, so the caller is the one to check it.
    LagSumKernel get (CorrelationKernel kernel)
    {
        return kernelFunction (kernel == CorrelationKernel::automatic ? bestSupported() : kernel);
    }
}
