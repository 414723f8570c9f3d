#include "velidor/alignment/CorrelationFft.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#if defined (__x86_64__) || defined (_M_X64)
 #define VELIDOR_FFT_X86 1
#else
 #define VELIDOR_FFT_X86 0
#endif

namespace
{
    // The butterflies are written once; the compiler vectorises them across j for each
    // instruction set. Every operation is a separately rounded IEEE add, subtract or multiply
    // (the build forbids contraction into fused multiply-adds), so the error analysis holds
    // whichever variant runs.

    // Two radix-2 stages are done in one pass over the data where possible: each group of
    // four values goes through exactly the butterflies of the two stages, in the same order,
    // so the result and its error analysis are those of the plain radix-2 transform.

    struct Twiddles
    {
        const double* __restrict re;
        const double* __restrict im;
    };

    __attribute__ ((always_inline)) inline
    void forwardStage (double* re, double* im, int M, int h, Twiddles w) noexcept
    {
        for (int start = 0; start < M; start += 2 * h)
        {
            double* __restrict ar = re + start;
            double* __restrict ai = im + start;
            double* __restrict br = re + start + h;
            double* __restrict bi = im + start + h;

            for (int j = 0; j < h; ++j)
            {
                const double xr = ar[j], xi = ai[j], yr = br[j], yi = bi[j];
                const double dr = xr - yr, di = xi - yi;
                ar[j] = xr + yr;
                ai[j] = xi + yi;
                br[j] = dr * w.re[j] - di * w.im[j];
                bi[j] = dr * w.im[j] + di * w.re[j];
            }
        }
    }

    /** One group of the stages of half-span h and h / 2: the four quarters r0..r3 (i0..i3) of
        a span of 2h values, q = h / 2 of each. */
    __attribute__ ((always_inline)) inline
    void forwardPairKernel (int q,
                            double* __restrict r0, double* __restrict i0, double* __restrict r1, double* __restrict i1,
                            double* __restrict r2, double* __restrict i2, double* __restrict r3, double* __restrict i3,
                            const double* __restrict whRe0, const double* __restrict whIm0,
                            const double* __restrict whRe1, const double* __restrict whIm1,
                            const double* __restrict wqRe, const double* __restrict wqIm) noexcept
    {
        for (int j = 0; j < q; ++j)
        {
            // half-span h: (0, 2) with twiddle wh[j], (1, 3) with wh[j + q]
            const double d0r = r0[j] - r2[j], d0i = i0[j] - i2[j];
            const double s0r = r0[j] + r2[j], s0i = i0[j] + i2[j];
            const double d1r = r1[j] - r3[j], d1i = i1[j] - i3[j];
            const double s1r = r1[j] + r3[j], s1i = i1[j] + i3[j];
            const double t0r = d0r * whRe0[j] - d0i * whIm0[j];
            const double t0i = d0r * whIm0[j] + d0i * whRe0[j];
            const double t1r = d1r * whRe1[j] - d1i * whIm1[j];
            const double t1i = d1r * whIm1[j] + d1i * whRe1[j];

            // half-span q: (s0, s1) and (t0, t1), both with twiddle wq[j]
            const double e0r = s0r - s1r, e0i = s0i - s1i;
            const double e1r = t0r - t1r, e1i = t0i - t1i;
            r0[j] = s0r + s1r;
            i0[j] = s0i + s1i;
            r1[j] = e0r * wqRe[j] - e0i * wqIm[j];
            i1[j] = e0r * wqIm[j] + e0i * wqRe[j];
            r2[j] = t0r + t1r;
            i2[j] = t0i + t1i;
            r3[j] = e1r * wqRe[j] - e1i * wqIm[j];
            i3[j] = e1r * wqIm[j] + e1i * wqRe[j];
        }
    }

    /** The stages of half-span h and then h / 2, in one pass. */
    __attribute__ ((always_inline)) inline
    void forwardStagePair (double* re, double* im, int M, int h, Twiddles wh, Twiddles wq) noexcept
    {
        const int q = h / 2;

        for (int start = 0; start < M; start += 2 * h)
            forwardPairKernel (q, re + start, im + start, re + start + q, im + start + q,
                               re + start + h, im + start + h, re + start + h + q, im + start + h + q,
                               wh.re, wh.im, wh.re + q, wh.im + q, wq.re, wq.im);
    }

    __attribute__ ((always_inline)) inline
    void forwardStages (double* re, double* im, int M, const double* twRe, const double* twIm) noexcept
    {
        int h = M / 2;

        for (; h >= 8; h /= 4)
            forwardStagePair (re, im, M, h, { twRe + (h - 1), twIm + (h - 1) }, { twRe + (h / 2 - 1), twIm + (h / 2 - 1) });

        if (h == 4)
            forwardStage (re, im, M, 4, { twRe + 3, twIm + 3 });

        if (M >= 4)   // half-span 2: twiddles 1 and -i, both exact
        {
            for (int start = 0; start < M; start += 4)
            {
                double* r = re + start;
                double* i = im + start;
                const double d0r = r[0] - r[2], d0i = i[0] - i[2];
                const double d1r = r[1] - r[3], d1i = i[1] - i[3];
                r[0] = r[0] + r[2];  i[0] = i[0] + i[2];
                r[1] = r[1] + r[3];  i[1] = i[1] + i[3];
                r[2] = d0r;          i[2] = d0i;
                r[3] = d1i;          i[3] = -d1r;
            }
        }

        if (M >= 2)   // half-span 1: twiddle 1
        {
            for (int start = 0; start < M; start += 2)
            {
                const double ar = re[start], ai = im[start], br = re[start + 1], bi = im[start + 1];
                re[start] = ar + br;      im[start] = ai + bi;
                re[start + 1] = ar - br;  im[start + 1] = ai - bi;
            }
        }
    }

    __attribute__ ((always_inline)) inline
    void inverseStage (double* re, double* im, int M, int h, Twiddles w) noexcept
    {
        for (int start = 0; start < M; start += 2 * h)
        {
            double* __restrict ar = re + start;
            double* __restrict ai = im + start;
            double* __restrict br = re + start + h;
            double* __restrict bi = im + start + h;

            for (int j = 0; j < h; ++j)
            {
                // b times the conjugate twiddle
                const double pr = br[j] * w.re[j] + bi[j] * w.im[j];
                const double pi = bi[j] * w.re[j] - br[j] * w.im[j];
                const double xr = ar[j], xi = ai[j];
                ar[j] = xr + pr;
                ai[j] = xi + pi;
                br[j] = xr - pr;
                bi[j] = xi - pi;
            }
        }
    }

    /** One group of the stages of half-span q and 2q (see forwardPairKernel). */
    __attribute__ ((always_inline)) inline
    void inversePairKernel (int q,
                            double* __restrict r0, double* __restrict i0, double* __restrict r1, double* __restrict i1,
                            double* __restrict r2, double* __restrict i2, double* __restrict r3, double* __restrict i3,
                            const double* __restrict wqRe, const double* __restrict wqIm,
                            const double* __restrict whRe0, const double* __restrict whIm0,
                            const double* __restrict whRe1, const double* __restrict whIm1) noexcept
    {
        for (int j = 0; j < q; ++j)
        {
            // half-span q: (0, 1) and (2, 3), both with twiddle conj wq[j]
            const double p1r = r1[j] * wqRe[j] + i1[j] * wqIm[j];
            const double p1i = i1[j] * wqRe[j] - r1[j] * wqIm[j];
            const double p3r = r3[j] * wqRe[j] + i3[j] * wqIm[j];
            const double p3i = i3[j] * wqRe[j] - r3[j] * wqIm[j];
            const double s0r = r0[j] + p1r, s0i = i0[j] + p1i;
            const double s1r = r0[j] - p1r, s1i = i0[j] - p1i;
            const double s2r = r2[j] + p3r, s2i = i2[j] + p3i;
            const double s3r = r2[j] - p3r, s3i = i2[j] - p3i;

            // half-span h: (s0, s2) with conj wh[j], (s1, s3) with conj wh[j + q]
            const double u2r = s2r * whRe0[j] + s2i * whIm0[j];
            const double u2i = s2i * whRe0[j] - s2r * whIm0[j];
            const double u3r = s3r * whRe1[j] + s3i * whIm1[j];
            const double u3i = s3i * whRe1[j] - s3r * whIm1[j];
            r0[j] = s0r + u2r;  i0[j] = s0i + u2i;
            r2[j] = s0r - u2r;  i2[j] = s0i - u2i;
            r1[j] = s1r + u3r;  i1[j] = s1i + u3i;
            r3[j] = s1r - u3r;  i3[j] = s1i - u3i;
        }
    }

    /** The stages of half-span q and then 2q, in one pass. */
    __attribute__ ((always_inline)) inline
    void inverseStagePair (double* re, double* im, int M, int q, Twiddles wq, Twiddles wh) noexcept
    {
        const int h = 2 * q;

        for (int start = 0; start < M; start += 2 * h)
            inversePairKernel (q, re + start, im + start, re + start + q, im + start + q,
                               re + start + h, im + start + h, re + start + h + q, im + start + h + q,
                               wq.re, wq.im, wh.re, wh.im, wh.re + q, wh.im + q);
    }

    __attribute__ ((always_inline)) inline
    void inverseStages (double* re, double* im, int M, const double* twRe, const double* twIm) noexcept
    {
        if (M >= 2)   // half-span 1: twiddle 1
        {
            for (int start = 0; start < M; start += 2)
            {
                const double ar = re[start], ai = im[start], br = re[start + 1], bi = im[start + 1];
                re[start] = ar + br;      im[start] = ai + bi;
                re[start + 1] = ar - br;  im[start + 1] = ai - bi;
            }
        }

        if (M >= 4)   // half-span 2: twiddles 1 and +i, both exact
        {
            for (int start = 0; start < M; start += 4)
            {
                double* r = re + start;
                double* i = im + start;
                const double p1r = -i[3], p1i = r[3];
                const double a0r = r[0], a0i = i[0], a1r = r[1], a1i = i[1];
                r[0] = a0r + r[2];  i[0] = a0i + i[2];
                r[2] = a0r - r[2];  i[2] = a0i - i[2];
                r[1] = a1r + p1r;   i[1] = a1i + p1i;
                r[3] = a1r - p1r;   i[3] = a1i - p1i;
            }
        }

        int q = 4;

        for (; 2 * q <= M / 2; q *= 4)
            inverseStagePair (re, im, M, q, { twRe + (q - 1), twIm + (q - 1) }, { twRe + (2 * q - 1), twIm + (2 * q - 1) });

        if (q <= M / 2)
            inverseStage (re, im, M, q, { twRe + (q - 1), twIm + (q - 1) });
    }

    void forwardDefault (double* re, double* im, int M, const double* wr, const double* wi) noexcept
    {
        forwardStages (re, im, M, wr, wi);
    }

    void inverseDefault (double* re, double* im, int M, const double* wr, const double* wi) noexcept
    {
        inverseStages (re, im, M, wr, wi);
    }

   #if VELIDOR_FFT_X86
    __attribute__ ((target ("avx2")))
    void forwardAvx2 (double* re, double* im, int M, const double* wr, const double* wi) noexcept
    {
        forwardStages (re, im, M, wr, wi);
    }

    __attribute__ ((target ("avx2")))
    void inverseAvx2 (double* re, double* im, int M, const double* wr, const double* wi) noexcept
    {
        inverseStages (re, im, M, wr, wi);
    }

    __attribute__ ((target ("avx512f")))
    void forwardAvx512 (double* re, double* im, int M, const double* wr, const double* wi) noexcept
    {
        forwardStages (re, im, M, wr, wi);
    }

    __attribute__ ((target ("avx512f")))
    void inverseAvx512 (double* re, double* im, int M, const double* wr, const double* wi) noexcept
    {
        inverseStages (re, im, M, wr, wi);
    }

    using StagesFunction = void (*) (double*, double*, int, const double*, const double*) noexcept;

    const StagesFunction forwardFunction = __builtin_cpu_supports ("avx512f") ? forwardAvx512
                                         : __builtin_cpu_supports ("avx2")    ? forwardAvx2
                                                                              : forwardDefault;
    const StagesFunction inverseFunction = __builtin_cpu_supports ("avx512f") ? inverseAvx512
                                         : __builtin_cpu_supports ("avx2")    ? inverseAvx2
                                                                              : inverseDefault;
   #else
    const auto forwardFunction = forwardDefault;
    const auto inverseFunction = inverseDefault;
   #endif

    int bitReverse (int value, int bits) noexcept
    {
        int r = 0;

        for (int b = 0; b < bits; ++b)
            r |= ((value >> b) & 1) << (bits - 1 - b);

        return r;
    }
}

//==============================================================================
namespace
{
    /** The transforms made so far, one per length. */
    struct TransformStore
    {
        std::mutex lock;
        std::unique_ptr<const CorrelationFft> transforms[CorrelationFft::maxLog2Size + 1];
    };

    TransformStore& transformStore()
    {
        static TransformStore store;
        return store;
    }
}

const CorrelationFft& CorrelationFft::forSize (int log2Size)
{
    if (log2Size < 1 || log2Size > maxLog2Size)
        throw std::invalid_argument ("transform length out of range");

    auto& store = transformStore();
    std::lock_guard<std::mutex> guard (store.lock);
    auto& t = store.transforms[log2Size];

    if (t == nullptr)
        t.reset (new CorrelationFft (log2Size));

    return *t;
}

CorrelationFft::CorrelationFft (int log2Size)
    : m_log2Size (log2Size), m_size (1 << log2Size)
{
    const int M = m_size;
    m_twiddleRe.assign ((size_t) std::max (1, M - 1), 1.0);
    m_twiddleIm.assign ((size_t) std::max (1, M - 1), 0.0);

    // exp(-i pi j / h) evaluated in extended precision, then rounded once to double: far
    // inside twiddleErrorAllowance.
    const long double pi = 3.14159265358979323846264338327950288L;

    for (int h = 1; h <= M / 2; h *= 2)
    {
        for (int j = 0; j < h; ++j)
        {
            const long double angle = pi * (long double) j / (long double) h;
            m_twiddleRe[(size_t) (h - 1 + j)] = (double) std::cos (angle);
            m_twiddleIm[(size_t) (h - 1 + j)] = (double) -std::sin (angle);
        }
    }

    m_negated.resize ((size_t) M);

    for (int p = 0; p < M; ++p)
    {
        const int f = bitReverse (p, log2Size);
        m_negated[(size_t) p] = bitReverse ((M - f) & (M - 1), log2Size);
    }

    // (1 + eta)^t - 1 <= t eta / (1 - t eta); the last factor absorbs the rounding of these
    // few operations.
    const double te = (double) log2Size * stageErrorBound();
    m_relativeErrorBound = te / (1.0 - te) * (1.0 + 0x1p-20);
}

double CorrelationFft::stageErrorBound() noexcept
{
    constexpr double u = 0x1p-53;
    const double sqrt2 = 1.4142135623730951 * (1.0 + 0x1p-50);    // above the real root
    const double gamma2 = 2.0 * u / (1.0 - 2.0 * u);
    const double mu = twiddleErrorAllowance;

    // A butterfly's twiddle product: |fl(d w^) - d w| <= tau |d| (complex multiplication error
    // sqrt(2) gamma_2, twiddle error mu, and the rounding of the difference d before it).
    const double tau = (1.0 + u) * (1.0 + mu) * (1.0 + sqrt2 * gamma2) - 1.0;

    // Per stage, in the 2-norm, relative to the exact stage output.
    return sqrt2 * (u + (1.0 + u) * tau) * (1.0 + 0x1p-20);
}

void CorrelationFft::forward (double* re, double* im) const noexcept
{
    forwardFunction (re, im, m_size, m_twiddleRe.data(), m_twiddleIm.data());
}

void CorrelationFft::inverse (double* re, double* im) const noexcept
{
    inverseFunction (re, im, m_size, m_twiddleRe.data(), m_twiddleIm.data());
}
